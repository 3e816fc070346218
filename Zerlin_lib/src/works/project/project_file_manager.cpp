#include "works/project/project_file_manager.h"

#include <QFile>
#include <QFileInfo>
#include <QVersionNumber>

#include <glog/logging.h>
#include <google/protobuf/arena.h>
#include <google/protobuf/any.pb.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>

#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "util/regular_file.h"
#include "works/bean/audio_pattern.h"
#include "works/bean/audio_track.h"
#include "works/bean/beat.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/song_mark.h"
#include "works/bean/tempo.h"
#include "works/bean/tone.h"
#include "works/bean/work.h"
#include "works/project/internal/atomic_file.h"
#include "works/project/internal/audio_file_locator.h"
#include "works/project/internal/curve_line.h"
#include "works/project/internal/load_limits.h"
#include "works/project/internal/model_scan.h"
#include "works/project/internal/track_wire.h"
#include "works/project/internal/version_migration.h"
#include "works/project/internal/wire_out.h"

namespace zerlin {

namespace {

constexpr float kMinBpm = kMinWorkBpm;
constexpr float kMaxBpm = kMaxWorkBpm;

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
std::string ToUtf8(const QString& text) { return text.toStdString(); }

const QVersionNumber& ModelVersion() {
    static const QVersionNumber version = QVersionNumber::fromString(QLatin1String(ProjectFileManager::kModelVersion));
    return version;
}

// A type URL names its message after a "/"; whatever prefix stands before that does not matter.
bool EndsWithTypeName(std::string_view type_url, const std::string& full_name) {
    if (type_url.size() <= full_name.size()) {
        return false;
    }
    const size_t start = type_url.size() - full_name.size();
    return type_url[start - 1] == '/' && type_url.compare(start, full_name.size(), full_name) == 0;
}

// ---------------------------------------------------------------------------------------------
// File -> work

// Ends a load at a step boundary when its caller has given up on it (code 8: started, not finished).
void StopIfCancelled(const std::function<bool()>& cancelled) {
    if (cancelled && cancelled()) {
        throw WorksParseError(WorksParseError::kUnknown);
    }
}

void ReadSettings(const proto::AppModel& model, Work& work) {
    work.set_duration(model.duration());
    work.master().set_volume(model.has_master() ? model.master().volume() : 0.0f);
    work.set_piano_cells(model.piano_cells());
    work.set_loop_start(model.loop_start());
    work.set_loop_end(model.loop_end());
    work.set_is_open_adsorb(model.is_open_adsorb());
    work.set_is_triplets(model.is_triplets());
    work.set_is_last_play(model.is_last_play());
    work.set_is_loop(model.is_loop());
}

void ReadTimeline(const proto::AppModel& model, Work& work) {
    if (model.tempo_list_size() == 0) {
        // Without a version either, nothing of it says it is a work.
        throw WorksParseError(WorksParseError::kProtoParseFailed, model.version().empty()
                                                                       ? WorksParseError::Detail::kNotWorkFile
                                                                       : WorksParseError::Detail::kDamaged);
    }
    for (const int count : {model.tempo_list_size(), model.mark_list_size(), model.beat_list_size(),
                            model.tone_list_size()}) {
        if (count > kMaxTimelinePoints) {
            RefuseBeyond(WorkLimit::kTimelinePoints);
        }
    }
    // Each list is collected and handed over whole: sorted once, the first point of a position kept.
    QList<std::shared_ptr<Tempo>> tempos;
    tempos.reserve(model.tempo_list_size());
    for (const proto::SongTempo& entry : model.tempo_list()) {
        if (entry.pos() < 0) {
            throw WorksParseError(WorksParseError::kProtoParseFailed, WorksParseError::Detail::kDamaged);
        }
        const float bpm = static_cast<float>(entry.tempo()) / 100.0f;
        if (bpm < kMinBpm || bpm > kMaxBpm) {
            throw WorksParseError(WorksParseError::kInvalidBpm);
        }
        // The time base needs a point at tick 0, whatever the file says.
        tempos.append(std::make_shared<Tempo>(tempos.isEmpty() ? 0 : entry.pos(), bpm));
    }
    work.SetTempoList(std::move(tempos));
    QList<std::shared_ptr<SongMark>> marks;
    marks.reserve(model.mark_list_size());
    for (const proto::SongMark& entry : model.mark_list()) {
        marks.append(std::make_shared<SongMark>(entry.pos(), FromUtf8(entry.mark())));
        CheckText(marks.back()->mark());
    }
    work.SetMarkList(std::move(marks));
    QList<std::shared_ptr<Beat>> beats;
    beats.reserve(model.beat_list_size());
    for (const proto::SongBeat& entry : model.beat_list()) {
        beats.append(std::make_shared<Beat>(entry.pos(), entry.beat_size().numerator(), entry.beat_size().denominator()));
    }
    work.SetBeatList(std::move(beats));
    CheckTimeSignatures(work);
    QList<std::shared_ptr<Tone>> tones;
    tones.reserve(model.tone_list_size());
    for (const proto::SongTone& entry : model.tone_list()) {
        tones.append(std::make_shared<Tone>(entry.pos(), FromUtf8(entry.tone())));
        CheckText(tones.back()->tone());
    }
    if (tones.isEmpty()) {
        tones.append(std::make_shared<Tone>(0, FromUtf8(model.current_tone())));
        CheckText(tones.back()->tone());
    }
    work.SetToneList(std::move(tones));
}

// The fields that sing and audio tracks share, in both directions.
template <typename TrackMessage>
void ReadTrackFields(const TrackMessage& message, Track& track) {
    track.set_volume(message.volume());
    track.set_pan(message.pan());
    track.set_mute(message.mute());
    track.set_name(FromUtf8(message.name()));
    track.set_solo(message.solo());
    track.set_color(FromUtf8(message.color()));
}

template <typename TrackMessage>
void WriteTrackFields(const Track& track, proto::TrackType type, TrackMessage* message) {
    message->set_volume(track.volume());
    message->set_pan(track.pan());
    message->set_mute(track.mute());
    message->set_name(ToUtf8(track.name()));
    message->set_solo(track.solo());
    message->set_color(ToUtf8(track.color()));
    message->set_type(type);
}

// The stored name of an unnamed pattern is its display name, "未命名".
template <typename PatternMessage>
void WritePatternFields(const Pattern& pattern, proto::PatternType type, PatternMessage* message) {
    message->set_name(ToUtf8(pattern.GetName()));
    message->set_type(type);
    message->set_real_pos(pattern.real_pos());
    message->set_real_dur(pattern.real_dur());
    message->set_play_pos(pattern.play_pos());
    message->set_play_dur(pattern.play_dur());
    message->set_is_mute(pattern.is_mute());
}

std::shared_ptr<Note> ReadNote(const proto::Note& message) {
    auto note = std::make_shared<Note>(message.start_pos(), message.width_pos(), message.key_index());
    note->set_lyric(FromUtf8(message.lyric()));
    note->SetPronunciation(FromUtf8(message.pronouncing()));
    note->set_user_consonant_len(message.user_consonant_len());
    note->set_user_sp_len(message.user_sp_len());
    note->set_tone(message.tone());
    note->set_left_pitch(message.left_pitch());
    note->set_right_pitch(message.right_pitch());
    if (message.has_vibrato() && message.vibrato().end() > message.vibrato().start()) {
        const proto::Vibrato& v = message.vibrato();
        note->vibrato()->Set(v.start(), v.end(), v.frequency(), v.amplitude(), v.phase(), v.attack_x(), v.attack_y(),
                             v.release_x(), v.release_y());
    }
    return note;
}

// What a file has asked for so far, against the bounds of load_limits.h.
struct LoadBudget {
    WireBudget wire;  // what the scans of the file's bytes have counted
    qint64 pattern_ticks = 0;
    qint64 patterns = 0;
    qint64 notes = 0;
    bool bakes_vibratos = false;
    qint64 vibrato_ticks = 0;
};

// Only files of 3.0.0, or without a version, have their vibratos baked into the pitch curve.
bool BakesVibratos(const QVersionNumber& version) {
    static const QVersionNumber kFirst(3, 0, 0);
    return version.isNull() || version == kFirst;
}

// Checked before the pattern is made, since its length sizes three curves.
void CheckSingPattern(const proto::SingingPattern& pm, LoadBudget& budget) {
    if (pm.play_pos() < 0) {
        throw WorksParseError(WorksParseError::kProtoParseFailed, WorksParseError::Detail::kDamaged);
    }
    CheckTicks(pm.real_pos());
    CheckTicks(pm.play_pos());
    CheckTicks(pm.play_dur());
    CountPatternTicks(pm.real_dur(), &budget.pattern_ticks);
    budget.patterns += 1;
    budget.notes += pm.note_list_size();
    if (budget.patterns > kMaxPatternCount) {
        RefuseBeyond(WorkLimit::kPatterns);
    }
    if (budget.notes > kMaxNoteCount) {
        RefuseBeyond(WorkLimit::kNotes);
    }
    for (const proto::Note& nm : pm.note_list()) {
        CheckTicks(nm.start_pos());
        CheckTicks(nm.width_pos());
    }
}

// Baking visits every tick of every vibrato, so overlapping notes could each ask for the
// whole pattern; the sum is held to the bound on pattern ticks.
void CountVibratoTicks(const SingPattern& pattern, LoadBudget& budget) {
    if (!budget.bakes_vibratos) {
        return;
    }
    const qint64 curve_size = pattern.real_dur() + 1;
    for (int n = 0; n < pattern.GetNoteCount(); ++n) {
        const Note& note = *pattern.GetNote(n);
        budget.vibrato_ticks += VibratoBakeTicks(note.start_pos(), note.width_pos(), note.vibrato_values(), curve_size);
        if (budget.vibrato_ticks > kMaxTotalPatternTicks) {
            RefuseBeyond(WorkLimit::kTotalPatternLength);
        }
    }
}

void ReadSingTrack(const TrackEntry& entry, Work& work, LoadBudget& budget, const std::function<bool()>& cancelled) {
    const std::string_view value = entry.value;
    if (!entry.scanned) {
        ScanTrackWire(value, true, &budget.wire);
    }
    // The curve lines are decoded from the bytes; the parse builds the rest, on an arena per track.
    // The scan of the file has mostly split the track already.
    std::optional<SplitTrack> own_split;
    if (entry.split == nullptr) {
        own_split = SplitCurveLines(value);
    }
    const SplitTrack& split = entry.split != nullptr ? *entry.split : *own_split;
    google::protobuf::Arena arena;
    proto::SingingTrack& message = *google::protobuf::Arena::CreateMessage<proto::SingingTrack>(&arena);
    // A value that does not parse is no error: the track keeps whatever part was read.
    message.ParseFromString(split.without_lines);

    auto track = std::make_shared<SingTrack>();
    ReadTrackFields(message, *track);
    track->SetSinger(FromUtf8(message.ai_singer_id()));
    track->set_is_reverb_open(message.is_reverb_open());
    track->set_reverb_type(message.reverb_type());
    track->set_reverb_db(message.reverb_db());
    track->set_is_rap_track(message.is_rap_track());

    for (int index = 0; index < message.pattern_list_size(); ++index) {
        const proto::SingingPattern& pm = message.pattern_list(index);
        StopIfCancelled(cancelled);
        CheckSingPattern(pm, budget);
        auto pattern = std::make_shared<SingPattern>(FromUtf8(pm.name()), pm.real_pos(), pm.real_dur(),
                                                     pm.play_pos(), pm.play_dur());
        pattern->set_is_mute(pm.is_mute());
        if (!track->is_rap_track()) {
            pattern->set_rap_type(-1);
        } else {
            pattern->set_rap_type(pm.rap_type() == 0 ? 1 : pm.rap_type());
        }
        pattern->set_sing_method_id(FromUtf8(pm.sing_method_id()));
        for (const proto::Note& nm : pm.note_list()) {
            pattern->AddNote(ReadNote(nm));
        }
        CountVibratoTicks(*pattern, budget);
        if (static_cast<size_t>(index) < split.patterns.size()) {
            const SplitTrack::Pattern& wire = split.patterns[static_cast<size_t>(index)];
            if (wire.decoded) {
                for (int curve = 0; curve < 3; ++curve) {
                    ReadCurveLine(wire.nodes[static_cast<size_t>(curve)], pm.real_pos(), pattern->GetCurve(curve));
                }
            } else {
                ReadCurveLinesWire(wire.bytes, wire.ends, pm.real_pos(),
                                   {&pattern->GetCurve(0), &pattern->GetCurve(1), &pattern->GetCurve(2)});
            }
        } else {
            // Past a break the split did not see, the parse built the lines itself.
            ProjectFileManager::LoadCurve(pm.edited_pitch_line(), pattern, 0);
            ProjectFileManager::LoadCurve(pm.edited_energy_value_line(), pattern, 1);
            ProjectFileManager::LoadCurve(pm.edited_volume_line(), pattern, 2);
        }
        track->AddPattern(pattern);
        work.CheckPatternNotes(pattern);
    }
    work.AddTrack(track);
}

void ReadAudioTrack(const TrackEntry& entry, Work& work, const QString& project_path, LoadBudget& budget) {
    const std::string_view value = entry.value;
    if (!entry.scanned) {
        ScanTrackWire(value, false, &budget.wire);
    }
    google::protobuf::Arena arena;
    proto::AudioTrack& message = *google::protobuf::Arena::CreateMessage<proto::AudioTrack>(&arena);
    message.ParseFromArray(value.data(), static_cast<int>(value.size()));

    auto track = std::make_shared<AudioTrack>();
    ReadTrackFields(message, *track);

    for (const proto::AudioPattern& pm : message.pattern_list()) {
        const QString file = LocateAudioFile(FromUtf8(pm.audio_file_path()), project_path);
        if (!QFileInfo::exists(file)) {
            continue;  // the clip's audio is gone; the rest of the work still loads
        }
        for (const int32_t ticks : {pm.real_pos(), pm.real_dur(), pm.play_pos(), pm.play_dur()}) {
            CheckTicks(ticks);
        }
        auto pattern = std::make_shared<AudioPattern>(file, FromUtf8(pm.name()), pm.real_pos(), pm.real_dur(),
                                                      pm.play_pos(), pm.play_dur());
        pattern->set_rising_falling_tone(pm.rising_falling_tone());
        pattern->set_is_mute(pm.is_mute());
        track->AddPattern(pattern);
    }
    // A track saved empty stays (the user made it); one whose every clip lost its audio goes.
    if (!track->IsEmpty() || message.pattern_list_size() == 0) {
        work.AddTrack(track);
    }
}

std::shared_ptr<Work> BuildWork(const proto::AppModel& model, const std::vector<TrackEntry>& tracks,
                                const QString& path, const WireBudget& scanned, const std::function<bool()>& cancelled) {
    // A longer version is newer even when its extra segments are 0, so 3.0.3.0 is refused.
    const QVersionNumber version = QVersionNumber::fromString(FromUtf8(model.version()));
    if (QVersionNumber::compare(version, ModelVersion()) > 0) {
        throw WorksParseError(WorksParseError::kVersionMismatch);
    }
    auto work = std::make_shared<Work>();
    work->set_project_file_path(path);
    work->set_version(version);
    if (tracks.size() > static_cast<size_t>(kMaxTrackCount)) {
        RefuseBeyond(WorkLimit::kTracks);
    }
    ReadSettings(model, *work);
    ReadTimeline(model, *work);

    LoadBudget budget;
    budget.wire = scanned;
    budget.bakes_vibratos = BakesVibratos(version);
    const std::string sing_name = proto::SingingTrack::descriptor()->full_name();
    const std::string audio_name = proto::AudioTrack::descriptor()->full_name();
    for (const TrackEntry& entry : tracks) {
        StopIfCancelled(cancelled);
        if (EndsWithTypeName(entry.type_url, sing_name)) {
            ReadSingTrack(entry, *work, budget, cancelled);
        } else if (EndsWithTypeName(entry.type_url, audio_name) && !path.isEmpty()) {
            ReadAudioTrack(entry, *work, path, budget);
        }
    }
    // The counts and texts the file holds, so that the work saves and opens again.
    CheckWorkLimits(*work);
    return work;
}

// ---------------------------------------------------------------------------------------------
// Work -> file

// A singing track's own fields, without its patterns.
void WriteSingTrackFields(const SingTrack& track, proto::SingingTrack* message) {
    WriteTrackFields(track, proto::Singing_Track, message);
    message->set_ai_singer_id(ToUtf8(track.singer_id()));
    message->set_is_reverb_open(track.is_reverb_open());
    message->set_reverb_type(track.reverb_type());
    message->set_reverb_db(track.reverb_db());
    message->set_is_rap_track(track.is_rap_track());
}

// A singing pattern's fields and notes, without its curves.
void WriteSingPatternFields(const SingPattern& pattern, proto::SingingPattern* pm) {
    WritePatternFields(pattern, proto::Singing_Pattern, pm);
    pm->set_rap_type(pattern.rap_type());
    pm->set_sing_method_id(ToUtf8(pattern.sing_method_id()));
    for (int n = 0; n < pattern.GetNoteCount(); ++n) {
        const Note& note = *pattern.GetNote(n);
        proto::Note* nm = pm->add_note_list();
        nm->set_start_pos(note.start_pos());
        nm->set_width_pos(note.width_pos());
        nm->set_key_index(note.key_index());
        nm->set_lyric(ToUtf8(note.lyric()));
        nm->set_pronouncing(ToUtf8(note.pronouncing()));
        nm->set_user_consonant_len(note.user_consonant_len());
        nm->set_user_sp_len(note.user_sp_len());
        nm->set_tone(note.tone());
        nm->set_left_pitch(note.left_pitch());
        nm->set_right_pitch(note.right_pitch());
    }
}

// Each track message lives on an arena of its own only until it is packed into its entry, so
// the many small curve nodes are allocated cheaply and freed track by track.
void WriteSingTrack(const SingTrack& track, google::protobuf::Any* entry) {
    google::protobuf::Arena arena;
    auto* message = google::protobuf::Arena::CreateMessage<proto::SingingTrack>(&arena);
    WriteSingTrackFields(track, message);
    for (int i = 0; i < track.GetPatternCount(); ++i) {
        auto pattern = std::dynamic_pointer_cast<SingPattern>(track.GetPattern(i));
        if (!pattern) {
            continue;
        }
        proto::SingingPattern* pm = message->add_pattern_list();
        WriteSingPatternFields(*pattern, pm);
        ProjectFileManager::SaveCurves(pattern, pm);
    }
    entry->PackFrom(*message);
}

void WriteAudioTrack(const AudioTrack& track, google::protobuf::Any* entry) {
    proto::AudioTrack message;
    WriteTrackFields(track, proto::Audio_Track, &message);
    for (int i = 0; i < track.GetPatternCount(); ++i) {
        auto pattern = std::dynamic_pointer_cast<AudioPattern>(track.GetPattern(i));
        if (!pattern) {
            continue;
        }
        proto::AudioPattern* pm = message.add_pattern_list();
        WritePatternFields(*pattern, proto::Audio_Pattern, pm);
        pm->set_rising_falling_tone(pattern->rising_falling_tone());
        pm->set_audio_file_path(ToUtf8(pattern->audio_file_path()));
    }
    entry->PackFrom(message);
}

// Everything of the model but its tracks.
void WriteWorkFields(const Work& work, const std::string& path, proto::AppModel* model) {
    model->set_version(ProjectFileManager::kModelVersion);
    model->set_project_file_path(path);
    model->set_duration(work.duration());
    model->mutable_master()->set_volume(work.master().volume());
    model->set_piano_cells(work.piano_cells());
    model->set_loop_start(work.loop_start());
    model->set_loop_end(work.loop_end());
    model->set_is_open_adsorb(work.is_open_adsorb());
    model->set_is_triplets(work.is_triplets());
    model->set_is_loop(work.is_loop());
    model->set_is_last_play(work.is_last_play());

    for (int i = 0; i < work.GetMarkCount(); ++i) {
        const auto mark = work.GetMark(i);
        proto::SongMark* entry = model->add_mark_list();
        entry->set_pos(mark->pos());
        entry->set_mark(ToUtf8(mark->mark()));
    }
    for (int i = 0; i < work.GetTempoCount(); ++i) {
        const auto tempo = work.GetTempo(i);
        proto::SongTempo* entry = model->add_tempo_list();
        entry->set_pos(tempo->pos());
        entry->set_tempo(static_cast<int32_t>(tempo->bpm() * 100.0f));  // single precision, truncated
    }
    for (int i = 0; i < work.GetBeatCount(); ++i) {
        const auto beat = work.GetBeat(i);
        proto::SongBeat* entry = model->add_beat_list();
        entry->set_pos(beat->pos());
        entry->mutable_beat_size()->set_numerator(beat->numerator());
        entry->mutable_beat_size()->set_denominator(beat->denominator());
    }
    for (int i = 0; i < work.GetToneCount(); ++i) {
        const auto tone = work.GetTone(i);
        proto::SongTone* entry = model->add_tone_list();
        entry->set_pos(tone->pos());
        entry->set_tone(ToUtf8(tone->tone()));
    }
}


// ---------------------------------------------------------------------------------------------
// Work -> file bytes without the model. The curve lines, millions of nodes for a long drawn work,
// are encoded straight from the curves instead of as one message per node. The serialiser writes
// a message's fields in field-number order, so each message is serialised without its large
// repeated field and the hand-written field goes in at the place of its number: the bytes are
// those of the whole message.

namespace wire = google::protobuf::internal;

// Offset of the first field numbered `field` or higher in a serialised message.
size_t FieldsBelow(const std::string& bytes, int field) {
    google::protobuf::io::CodedInputStream in(reinterpret_cast<const uint8_t*>(bytes.data()),
                                              static_cast<int>(bytes.size()));
    for (;;) {
        const int offset = in.CurrentPosition();
        const uint32_t tag = in.ReadTag();
        if (tag == 0 || static_cast<int>(wire::WireFormatLite::GetTagFieldNumber(tag)) >= field ||
            !wire::WireFormatLite::SkipField(&in, tag)) {
            return static_cast<size_t>(offset);
        }
    }
}

size_t VarintSize(uint64_t value) { return google::protobuf::io::CodedOutputStream::VarintSize64(value); }

// A length-delimited field of one-byte tag (fields 1 to 15) holding `size` bytes, all told.
size_t LengthFieldSize(size_t size) { return 1 + VarintSize(size) + size; }

void AppendLengthTag(WireOut& out, int field, size_t size) {
    out.AppendVarint(wire::WireFormatLite::MakeTag(field, wire::WireFormatLite::WIRETYPE_LENGTH_DELIMITED));
    out.AppendVarint(size);
}

// The curve lines of a pattern message in field-number order, with the curve each one holds.
struct LineField {
    int field;
    int curve_id;
};
constexpr LineField kLineFields[] = {
    {proto::SingingPattern::kEditedPitchLineFieldNumber, 0},
    {proto::SingingPattern::kEditedVolumeLineFieldNumber, 2},
    {proto::SingingPattern::kEditedEnergyValueLineFieldNumber, 1},
};
static_assert(kLineFields[0].field < kLineFields[1].field && kLineFields[1].field < kLineFields[2].field);
static_assert(proto::AppModel::kTrackListFieldNumber < 16 && proto::SingingTrack::kPatternListFieldNumber < 16);

const std::string& SingTrackTypeUrl() {
    static const std::string url = [] {
        google::protobuf::Any any;
        any.PackFrom(proto::SingingTrack());
        return any.type_url();
    }();
    return url;
}

// The Any entry of a singing track message of `size` bytes; an empty value is left out.
size_t AnySize(size_t size) {
    return LengthFieldSize(SingTrackTypeUrl().size()) + (size > 0 ? LengthFieldSize(size) : 0);
}

// A singing track's pattern: its message without the curve lines, and where they go.
struct PatternBytes {
    std::shared_ptr<SingPattern> pattern;
    std::string fields;
    size_t split = 0;
    size_t size = 0;
};

// Appends one singing track's entry. The curve lines' sizes are counted from the curves first,
// for the length fields in front of them, and the lines are then encoded straight into the
// file's buffer. False when the file would grow past `limit` bytes.
bool EncodeSingTrack(const SingTrack& track, uint64_t& total, uint64_t limit, WireOut& out) {
    proto::SingingTrack message;
    WriteSingTrackFields(track, &message);
    const std::string fields = message.SerializeAsString();
    const size_t split = FieldsBelow(fields, proto::SingingTrack::kPatternListFieldNumber);
    size_t size = fields.size();
    std::vector<PatternBytes> patterns;
    for (int i = 0; i < track.GetPatternCount(); ++i) {
        auto pattern = std::dynamic_pointer_cast<SingPattern>(track.GetPattern(i));
        if (!pattern) {
            continue;
        }
        PatternBytes& pb = patterns.emplace_back();
        proto::SingingPattern pm;
        WriteSingPatternFields(*pattern, &pm);
        pb.fields = pm.SerializeAsString();
        pb.split = FieldsBelow(pb.fields, kLineFields[0].field);
        pb.size = pb.fields.size();
        for (const LineField& line : kLineFields) {
            pb.size += CurveLineWireSize(pattern->GetCurve(line.curve_id), pattern->real_pos(), line.curve_id, line.field);
        }
        size += LengthFieldSize(pb.size);
        pb.pattern = std::move(pattern);
    }
    total += LengthFieldSize(AnySize(size));
    if (total > limit) {
        return false;
    }

    const std::string_view track_fields(fields);
    AppendLengthTag(out, proto::AppModel::kTrackListFieldNumber, AnySize(size));
    AppendLengthTag(out, google::protobuf::Any::kTypeUrlFieldNumber, SingTrackTypeUrl().size());
    out.Append(SingTrackTypeUrl());
    if (size > 0) {
        AppendLengthTag(out, google::protobuf::Any::kValueFieldNumber, size);
    }
    out.Append(track_fields.substr(0, split));
    for (const PatternBytes& pb : patterns) {
        const std::string_view pattern_fields(pb.fields);
        AppendLengthTag(out, proto::SingingTrack::kPatternListFieldNumber, pb.size);
        out.Append(pattern_fields.substr(0, pb.split));
        for (const LineField& line : kLineFields) {
            EncodeCurveLine(pb.pattern->GetCurve(line.curve_id), pb.pattern->real_pos(), line.curve_id, line.field, out);
        }
        out.Append(pattern_fields.substr(pb.split));
    }
    out.Append(track_fields.substr(split));
    return true;
}

// The bytes WorkToModel and the model's serialiser would write, into an atomic save of `path`.
bool WriteWorkFile(const Work& work, const QString& path, QString* error, SaveFailure* failure) {
    proto::AppModel model;
    WriteWorkFields(work, ToUtf8(path), &model);
    const std::string model_bytes = model.SerializeAsString();
    const size_t model_split = FieldsBelow(model_bytes, proto::AppModel::kTrackListFieldNumber);
    // The largest message protobuf serialises or parses.
    constexpr uint64_t kLimit = static_cast<uint64_t>(INT_MAX);
    uint64_t total = model_bytes.size();

    AtomicFileWriter writer(path);
    bool saved = writer.Open();
    bool too_large = false;
    if (saved) {
        WireOut out(writer);
        const std::string_view model_view(model_bytes);
        out.Append(model_view.substr(0, model_split));
        for (int i = 0; i < work.GetTrackCount() && !too_large; ++i) {
            const std::shared_ptr<Track> track = work.GetTrack(i);
            if (auto sing = std::dynamic_pointer_cast<SingTrack>(track)) {
                too_large = !EncodeSingTrack(*sing, total, kLimit, out);
            } else if (auto audio = std::dynamic_pointer_cast<AudioTrack>(track)) {
                proto::AppModel entry;
                WriteAudioTrack(*audio, entry.add_track_list());
                const std::string bytes = entry.SerializeAsString();
                total += bytes.size();
                too_large = total > kLimit;
                if (!too_large) {
                    out.Append(bytes);
                }
            }
        }
        out.Append(model_view.substr(model_split));
        // A file too large is dropped unwritten: the writer removes its temporary file.
        saved = !too_large && out.Flush() && writer.Commit();
    }
    *error = too_large ? QStringLiteral("the file would be larger than 2 GB") : writer.error();
    *failure = saved ? SaveFailure::kNone : too_large ? SaveFailure::kBeyondLimits : writer.failure();
    return saved;
}

}  // namespace

// -------------------------------------------------------------------------------------------------

std::shared_ptr<Work> ProjectFileManager::OpenProject(const QString& path, WorksParseError* error) {
    const bool score = path.endsWith(QLatin1String(".json")) || path.endsWith(QLatin1String(".txt"));
    if (!score && !path.endsWith(QLatin1String(".zrlp"))) {
        return LoadProtoProject(path, error);
    }
    // The other readers are not cut into steps: they are asked once, before they start.
    if (Cancelled()) {
        if (error != nullptr) {
            *error = WorksParseError(WorksParseError::kUnknown);
        }
        return nullptr;
    }
    return score ? LoadScoreJsonFile(path, error) : LoadLegacyProjectFile(path, error);
}

namespace {

// The file's bytes handed to the scan as they are read into their place in `bytes`, which holds
// `size` (the file's size when it was opened): the file is read once, and what the scan refuses
// early is never read whole.
class FileReadAhead final : public google::protobuf::io::ZeroCopyInputStream {
public:
    FileReadAhead(int fd, char* bytes, qint64 size) : fd_(fd), bytes_(bytes), size_(size) {}

    bool Next(const void** data, int* size) override {
        if (at_ == filled_ && !Fill()) {
            return false;
        }
        *data = bytes_ + at_;
        *size = static_cast<int>(filled_ - at_);
        at_ = filled_;
        return true;
    }
    void BackUp(int count) override { at_ -= count; }
    bool Skip(int count) override {
        while (count > 0) {
            if (at_ == filled_ && !Fill()) {
                return false;
            }
            const qint64 step = std::min<qint64>(count, filled_ - at_);
            at_ += step;
            count -= static_cast<int>(step);
        }
        return true;
    }
    int64_t ByteCount() const override { return at_; }
    bool failed() const { return failed_; }

private:
    static constexpr qint64 kPiece = qint64{1} << 20;

    bool Fill() {
        const qint64 want = std::min(kPiece, size_ - filled_);
        if (want <= 0) {
            return false;
        }
        for (;;) {
            const ssize_t n = ::read(fd_, bytes_ + filled_, static_cast<size_t>(want));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                failed_ = true;
            }
            if (n <= 0) {
                return false;
            }
            filled_ += n;
            return true;
        }
    }

    int fd_;
    char* bytes_;
    qint64 size_;
    qint64 filled_ = 0;  // read into bytes_
    qint64 at_ = 0;      // handed out
    bool failed_ = false;
};

}  // namespace

std::shared_ptr<Work> ProjectFileManager::LoadProtoProject(const QString& path, WorksParseError* error) {
    auto fail = [error](const WorksParseError& failure) -> std::shared_ptr<Work> {
        if (error != nullptr) {
            *error = failure;
        }
        return nullptr;
    };
    if (Cancelled()) {
        return fail(WorksParseError::kUnknown);
    }
    // A device or a FIFO would be read for ever; only a regular file is opened at all.
    RegularFile file = RegularFile::Open(path);
    switch (file.status()) {
        case FileReadStatus::kOk: break;
        case FileReadStatus::kNotFound: return fail(WorksParseError::kFileNotFound);
        case FileReadStatus::kNotRegular:
            return fail(WorksParseError(WorksParseError::kFileOpenFailed, WorksParseError::Detail::kNotRegularFile));
        default: return fail(WorksParseError::kFileOpenFailed);
    }
    if (file.size() > kMaxProjectFileBytes) {
        return fail(WorksParseError(WorksParseError::kProtoParseFailed, WorksParseError::Detail::kTooLarge));
    }
    // Counted as the file is read, before anything is built from it: a parse of a few bytes per
    // element would build far more. The scan walks the bytes once: it also splits the singing
    // tracks, so that only the rest of the model and of each track is parsed. The file is read
    // to the size it had when it was opened, even if it grows.
    const WorksParseError too_large(WorksParseError::kProtoParseFailed, WorksParseError::Detail::kTooLarge);
    WireBudget budget;
    ModelScan scan;
    QByteArray bytes;
    SplitModel split;
    google::protobuf::Arena arena;
    auto* model = google::protobuf::Arena::CreateMessage<proto::AppModel>(&arena);
    try {
        // Reserved, not touched: a file refused early costs only what was read of it.
        bytes = QByteArray(static_cast<qsizetype>(file.size()), Qt::Uninitialized);
        FileReadAhead stream(file.fd(), bytes.data(), file.size());
        scan = ScanAndSplitModelWire(&stream, bytes.constData(), &budget);
        if (stream.failed()) {
            return fail(WorksParseError::kFileOpenFailed);
        }
        if (scan.well_formed) {
            // A file that shrank while it was read ends where the reading did.
            bytes.truncate(static_cast<qsizetype>(stream.ByteCount()));
        }
    } catch (const WorksParseError& refused) {
        return fail(refused);
    } catch (const std::bad_alloc&) {
        return fail(too_large);
    }
    const WorksParseError broken(WorksParseError::kProtoParseFailed, scan.looks_like_work
                                                                         ? WorksParseError::Detail::kDamaged
                                                                         : WorksParseError::Detail::kNotWorkFile);
    if (!scan.well_formed) {
        return fail(broken);
    }
    // The tracks are read from the bytes in place, and only the rest of the model is parsed.
    try {
        const std::string_view whole(bytes.constData(), static_cast<size_t>(bytes.size()));
        split = SplitTrackList(whole);
        if (!split.well_formed || split.tracks.size() != scan.tracks_scanned.size() ||
            !model->ParseFromString(split.without_tracks)) {
            return fail(broken);
        }
        for (size_t i = 0; i < split.tracks.size(); ++i) {
            split.tracks[i].scanned = scan.tracks_scanned[i];
            if (scan.track_splits[i]) {
                split.tracks[i].split = &*scan.track_splits[i];
            }
        }
    } catch (const WorksParseError& refused) {
        return fail(refused);
    } catch (const std::bad_alloc&) {
        return fail(too_large);
    }
    return ConvertModel(*model, split.tracks, error, path, budget);
}

std::shared_ptr<Work> ProjectFileManager::ModelToWork(const proto::AppModel& model, WorksParseError* error,
                                                      const QString& path) {
    std::vector<TrackEntry> tracks;
    tracks.reserve(static_cast<size_t>(model.track_list_size()));
    for (const google::protobuf::Any& entry : model.track_list()) {
        tracks.push_back({entry.type_url(), entry.value()});
    }
    return ConvertModel(model, tracks, error, path, WireBudget());
}

std::shared_ptr<Work> ProjectFileManager::ConvertModel(const proto::AppModel& model,
                                                       const std::vector<TrackEntry>& tracks, WorksParseError* error,
                                                       const QString& path, const WireBudget& scanned) {
    return RunBoundedLoad(
        [&] {
            StopIfCancelled(cancelled_);
            std::shared_ptr<Work> work = BuildWork(model, tracks, path, scanned, cancelled_);
            StopIfCancelled(cancelled_);
            HandleVersionDiff(work);
            return work;
        },
        error);
}

void ProjectFileManager::HandleVersionDiff(const std::shared_ptr<Work>& work) {
    if (!work) {
        return;
    }
    const QVersionNumber& version = work->version();
    const bool no_version = version.isNull();

    const QList<std::shared_ptr<Pattern>> patterns = work->GetAllSingPatterns();
    if (no_version || QVersionNumber::compare(version, ModelVersion()) < 0) {
        // Older files kept a lone "C大调" where no key was chosen.
        if (work->GetToneCount() == 1 && work->GetTone(0)->tone() == QStringLiteral("C大调")) {
            work->ModifyTone(0, QStringLiteral("-"));
        }
        for (const auto& p : patterns) {
            auto pattern = std::dynamic_pointer_cast<SingPattern>(p);
            if (pattern && pattern->rap_type() == 2) {
                pattern->set_rap_type(1);
            }
        }
    }
    LOG(INFO) << "zerlin::ProjectFileManager::HandleVersionDiff" << ", " << ToUtf8(version.toString());
    if (!BakesVibratos(version)) {
        return;
    }
    for (const auto& p : patterns) {
        auto pattern = std::dynamic_pointer_cast<SingPattern>(p);
        if (!pattern) {
            continue;
        }
        if (MigrateVolumeScale(pattern->GetCurve(2))) {
            LOG(INFO) << "zerlin::ProjectFileManager::HandleVersionDiff" << " volume need transfer";
        }
        const int64_t real_pos = pattern->real_pos();
        auto bpm_at = [&work, real_pos](int index) {
            const int64_t tick = std::clamp<int64_t>(real_pos + index, INT_MIN, INT_MAX);
            std::shared_ptr<Tempo> tempo = work->GetTempoByTick(static_cast<int>(tick));
            // Before the first tempo point (a pattern at a negative tick) the first tempo holds.
            if (!tempo) {
                tempo = work->GetTempo(0);
            }
            return tempo ? tempo->bpm() : 120.0f;
        };
        QList<float>& pitch = pattern->GetCurve(0);
        for (int n = 0; n < pattern->GetNoteCount(); ++n) {
            const Note& note = *pattern->GetNote(n);
            BakeVibrato(pitch, note.start_pos(), note.width_pos(), note.vibrato_values(), bpm_at);
        }
    }
}

void ProjectFileManager::WorkToModel(const std::shared_ptr<Work>& work, const std::string& path,
                                     proto::AppModel* model) {
    if (!work || model == nullptr) {
        return;
    }
    WriteWorkFields(*work, path, model);
    for (int i = 0; i < work->GetTrackCount(); ++i) {
        const std::shared_ptr<Track> track = work->GetTrack(i);
        if (auto sing = std::dynamic_pointer_cast<SingTrack>(track)) {
            WriteSingTrack(*sing, model->add_track_list());
        } else if (auto audio = std::dynamic_pointer_cast<AudioTrack>(track)) {
            WriteAudioTrack(*audio, model->add_track_list());
        }
    }
}

bool ProjectFileManager::SaveProject(const std::shared_ptr<Work>& work, const QString& path) {
    return SaveProject(work, path, nullptr);
}

bool ProjectFileManager::SaveProject(const std::shared_ptr<Work>& work, const QString& path, SaveFailure* failure) {
    SaveFailure ignored = SaveFailure::kNone;
    SaveFailure& why = failure != nullptr ? *failure : ignored;
    why = SaveFailure::kOther;
    if (!work) {
        LOG(WARNING) << "Failed to serialize to ostream: " << ToUtf8(path) << " (no work)";
        return false;
    }
    // A file the loader would refuse loses the work on the next open; the old file is kept instead.
    const WorkLimit broken = FindBrokenLimit(*work);
    if (broken != WorkLimit::kNone) {
        LOG(WARNING) << "Failed to serialize to ostream: " << ToUtf8(path) << " (" << ToUtf8(WorkLimitText(broken))
                     << ")";
        why = SaveFailure::kBeyondLimits;
        return false;
    }
    QString error;
    if (!WriteWorkFile(*work, path, &error, &why)) {
        LOG(WARNING) << "Failed to serialize to ostream: " << ToUtf8(path) << " (" << ToUtf8(error) << ")";
        return false;
    }
    if (!error.isEmpty()) {
        LOG(WARNING) << "Saved " << ToUtf8(path) << ", " << ToUtf8(error);
    }
    return true;
}

bool ProjectFileManager::SaveModel(const proto::AppModel& model, const QString& path) {
    QString error;
    if (!WriteModelFile(model, path, SystemFileCalls(), &error)) {
        LOG(WARNING) << "Failed to serialize to ostream: " << ToUtf8(path) << " (" << ToUtf8(error) << ")";
        return false;
    }
    if (!error.isEmpty()) {
        LOG(WARNING) << "Saved " << ToUtf8(path) << ", " << ToUtf8(error);
    }
    return true;
}

void ProjectFileManager::SaveCurves(const std::shared_ptr<SingPattern>& pattern, proto::SingingPattern* message) {
    if (!pattern || message == nullptr) {
        return;
    }
    const int real_pos = pattern->real_pos();
    WriteCurveLine(pattern->GetCurve(0), real_pos, 0, message->mutable_edited_pitch_line());
    WriteCurveLine(pattern->GetCurve(1), real_pos, 1, message->mutable_edited_energy_value_line());
    WriteCurveLine(pattern->GetCurve(2), real_pos, 2, message->mutable_edited_volume_line());
}

void ProjectFileManager::LoadCurve(const google::protobuf::RepeatedPtrField<proto::LineParamNode>& nodes,
                                   const std::shared_ptr<SingPattern>& pattern, int curve_id) {
    if (!pattern || curve_id < 0 || curve_id > 2) {
        return;
    }
    ReadCurveLine(nodes, pattern->real_pos(), pattern->GetCurve(curve_id));
}

QString ProjectFileManager::GetErrorReason(const WorksParseError& error) {
    using Detail = WorksParseError::Detail;
    switch (error.detail()) {
        case Detail::kNotRegularFile: return QStringLiteral("不是普通文件");
        case Detail::kTooLarge: return QStringLiteral("文件过大");
        case Detail::kNotWorkFile: return QStringLiteral("不是作品文件");
        case Detail::kDamaged: return QStringLiteral("文件已损坏");
        case Detail::kBeyondLimits: return WorkLimitText(error.limit());
        case Detail::kNone: break;
    }
    switch (error.code()) {
        case WorksParseError::kFileNotFound: return QStringLiteral("文件不存在");
        case WorksParseError::kFileOpenFailed: return QStringLiteral("文件无法读取");
        case WorksParseError::kJsonParseFailed: return QStringLiteral("不是有效的乐谱文件");
        case WorksParseError::kNoNote: return QStringLiteral("乐谱中没有音符");
        case WorksParseError::kProtoParseFailed: return QStringLiteral("文件已损坏");
        case WorksParseError::kVersionMismatch: return QStringLiteral("作品来自更新版本的编辑器，请升级后打开");
        case WorksParseError::kInvalidBpm: return QStringLiteral("曲速超出范围（30~400）");
        default: return QString();  // no error, or a load that was given up
    }
}

QString ProjectFileManager::GetErrorText(const WorksParseError& error) {
    switch (error.code()) {
        case WorksParseError::kNoError: return QStringLiteral("没有错误");
        case WorksParseError::kFileNotFound: return QStringLiteral("文件不存在");
        case WorksParseError::kFileOpenFailed: return QStringLiteral("文件打开失败");
        case WorksParseError::kJsonParseFailed: return QStringLiteral("json解析失败");
        case WorksParseError::kNoNote: return QStringLiteral("不存在note");
        case WorksParseError::kProtoParseFailed: return QStringLiteral("proto解析错误");
        case WorksParseError::kVersionMismatch: return QStringLiteral("版本不匹配");
        case WorksParseError::kInvalidBpm: return QStringLiteral("BPM不符合规范");
        case WorksParseError::kUnknown: return QStringLiteral("未知错误");
        default: return QString();
    }
}

}  // namespace zerlin
