#include "interchange/work_midi_export.h"

#include <QSaveFile>

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include "common/log_line.h"
#include "document/document.h"
#include "interchange/midi_lyrics.h"
#include "interchange/smf/smf_file.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/tempo.h"
#include "works/bean/work.h"

namespace zerlin {
namespace {

constexpr int kDivision = 480;
constexpr int kVelocity = 50;

std::function<bool(const QString&, const QString&)>& Seam() {
    static std::function<bool(const QString&, const QString&)> seam;
    return seam;
}

/// The soloed singing tracks when any is soloed, else the unmuted ones, in track order.
QList<std::shared_ptr<SingTrack>> ExportedTracks(const Work& work) {
    QList<std::shared_ptr<SingTrack>> tracks;
    for (int t = 0; t < work.GetTrackCount(); ++t) {
        if (auto track = std::dynamic_pointer_cast<SingTrack>(work.GetTrack(t))) {
            tracks.append(std::move(track));
        }
    }
    const bool any_solo = std::any_of(tracks.cbegin(), tracks.cend(), [](const auto& track) { return track->solo(); });
    tracks.removeIf([any_solo](const auto& track) { return any_solo ? !track->solo() : track->mute(); });
    return tracks;
}

/// The unmuted singing patterns with notes of a track; each becomes a MIDI track.
QList<std::shared_ptr<SingPattern>> ExportedPatterns(const SingTrack& track) {
    QList<std::shared_ptr<SingPattern>> patterns;
    for (int p = 0; p < track.GetPatternCount(); ++p) {
        auto pattern = std::dynamic_pointer_cast<SingPattern>(track.GetPattern(p));
        if (pattern && pattern->GetNoteCount() > 0 && !pattern->is_mute()) {
            patterns.append(std::move(pattern));
        }
    }
    return patterns;
}

bool InVisibleWindow(const SingPattern& pattern, const Note& note) {
    return pattern.play_pos() <= note.start_pos() &&
           qint64{note.start_pos()} + note.width_pos() <= qint64{pattern.play_pos()} + pattern.play_dur();
}

/// Writes the text in the local 8-bit encoding into `out`, in place: an event's payload is
/// filled where it stands rather than moved there.
void Local8Bit(const QString& text, std::string* out) {
    // Pronunciations are mostly plain ASCII, which every local 8-bit encoding writes as it is.
    out->resize(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        if (unit >= 0x80) {
            *out = text.toLocal8Bit().toStdString();
            return;
        }
        (*out)[static_cast<size_t>(i)] = static_cast<char>(unit);
    }
}

uint32_t MicrosPerQuarter(float bpm) {
    const double micros = 60.0 / static_cast<double>(bpm) * 1000000.0 + 0.5;
    // Three bytes hold the value; a tempo below about 3.6 BPM (or none at all) takes the slowest.
    if (!(micros >= 1.0 && micros <= 16777215.0)) {
        return micros < 1.0 ? 1u : 16777215u;
    }
    return static_cast<uint32_t>(micros);
}

/// The lyric a note's event carries: its characters (or its pinyin, when that is what the lyric
/// is); a note without a lyric writes its pronunciation.
QString WrittenLyric(const Note& note) { return note.lyric().isEmpty() ? note.pronouncing() : note.lyric(); }

/// Per exported note, the pronunciation the import reads back from the lyrics alone: phrases end
/// where the import ends them, at rests a singer breathes in, after an empty lyric and at marks.
std::vector<SyllableReading> ImportedReadings(const SingPattern& pattern, const std::vector<int>& exported,
                                              PhraseReadings* cache) {
    std::vector<SungSyllable> sung;
    sung.reserve(exported.size());
    std::vector<QString> texts;  // what `sung` points at: reserved, so it never moves
    texts.reserve(exported.size());
    bool pending_break = true;
    qint64 previous_end = 0;
    for (const int n : exported) {
        const Note& note = *pattern.GetNote(n);
        const MidiLyricText text = CleanMidiLyric(WrittenLyric(note), false);
        const bool breath = !sung.empty() && note.start_pos() - previous_end >= kBreathTicks;
        const bool after_empty = !sung.empty() && sung.back().text->isEmpty();
        texts.push_back(text.text);
        sung.push_back({&texts.back(), text.hyphen, pending_break || breath || after_empty || text.break_before});
        pending_break = text.break_after;
        previous_end = qint64{note.start_pos()} + note.width_pos();
    }
    return ReadSungSyllables(sung, cache);
}

/// The events of one exported pattern, into `events` (cleared first, its storage reused). Notes
/// stand at their work ticks, as the tempo map does, so every player places them where the work
/// does; two marks that other programs skip say where the pattern's visible window starts and
/// ends, so the import puts the pattern back there.
void PatternEvents(const Work& work, const SingPattern& pattern, const std::string& text, bool with_tempos,
                   PhraseReadings* cache, std::vector<smf::Event>* events) {
    events->clear();
    events->reserve(5 + 3 * static_cast<size_t>(pattern.GetNoteCount()) +
                    (with_tempos ? static_cast<size_t>(work.GetTempoCount()) : 0));
    events->push_back(smf::MetaEvent(0, smf::kMetaText, text));
    events->push_back(smf::MetaEvent(0, smf::kMetaTrackName, {}));
    Local8Bit(pattern.GetName(), &events->back().payload);
    events->push_back(smf::ProgramChangeEvent(0, 0, 0));
    const qint64 origin = pattern.real_pos();
    const qint64 window = origin + pattern.play_pos();
    events->push_back(smf::MetaEvent(window, smf::kMetaSequencerSpecific, std::string(kPatternStartTag)));
    events->push_back(
        smf::MetaEvent(window + pattern.play_dur(), smf::kMetaSequencerSpecific, std::string(kPatternEndTag)));
    std::vector<int> exported;
    exported.reserve(static_cast<size_t>(pattern.GetNoteCount()));
    for (int n = 0; n < pattern.GetNoteCount(); ++n) {
        if (InVisibleWindow(pattern, *pattern.GetNote(n))) {
            exported.push_back(n);
        }
    }
    const std::vector<SyllableReading> readings = ImportedReadings(pattern, exported, cache);
    for (size_t i = 0; i < exported.size(); ++i) {
        const Note& note = *pattern.GetNote(exported[i]);
        const qint64 start = origin + note.start_pos();
        events->push_back(smf::MetaEvent(start, smf::kMetaLyric, WrittenLyric(note).toStdString()));
        // Only a pronunciation the lyric does not give by itself (a reading the user chose) is kept,
        // in an event other programs skip.
        if (!note.pronouncing().isEmpty() && note.pronouncing() != readings[i].pronunciation) {
            events->push_back(smf::MetaEvent(start, smf::kMetaSequencerSpecific,
                                             std::string(kPronunciationTag) + note.pronouncing().toStdString()));
        }
        events->push_back(smf::NoteOnEvent(start, 0, note.key_index(), kVelocity));
        events->push_back(smf::NoteOffEvent(start + note.width_pos(), 0, note.key_index()));
    }
    if (with_tempos) {
        for (int i = 0; i < work.GetTempoCount(); ++i) {
            const std::shared_ptr<Tempo> tempo = work.GetTempo(i);
            events->push_back(smf::TempoEvent(tempo->pos(), MicrosPerQuarter(tempo->bpm())));
        }
    }
}

bool WriteWork(const Work& work, const QString& path, const QString& aigc_text) {
    // One MIDI track per exported pattern, after the empty first track.
    QList<QList<std::shared_ptr<SingPattern>>> exported;
    size_t track_count = 1;
    for (const auto& track : ExportedTracks(work)) {
        exported.append(ExportedPatterns(*track));
        track_count += static_cast<size_t>(exported.back().size());
    }
    const std::string text = aigc_text.toUtf8().toStdString();
    smf::SmfWriter writer;
    std::vector<smf::Event> events;
    PhraseReadings readings;
    bool written = writer.Begin(track_count == 1 ? 0 : 1, kDivision, track_count) && writer.AddTrack(events);
    for (const auto& patterns : exported) {
        bool with_tempos = true;  // in the track's first pattern only
        for (const auto& pattern : patterns) {
            if (!written) {
                break;
            }
            PatternEvents(work, *pattern, text, with_tempos, &readings, &events);
            written = writer.AddTrack(events);
            with_tempos = false;
        }
    }
    std::vector<uint8_t> bytes;
    if (!written || !writer.Finish(&bytes)) {
        ZL_LOG_WARNING("LOG_CAT_CREATE") << "MIDI export: the work's ticks do not fit a MIDI file";
        return false;
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        ZL_LOG_WARNING("LOG_CAT_CREATE") << "MIDI export cannot open " << path << ": " << out.errorString();
        return false;
    }
    const auto size = static_cast<qint64>(bytes.size());
    if (out.write(reinterpret_cast<const char*>(bytes.data()), size) != size || !out.commit()) {
        ZL_LOG_WARNING("LOG_CAT_CREATE") << "MIDI export cannot write " << path << ": " << out.errorString();
        return false;
    }
    return true;
}

}  // namespace

bool HasExportableNotes(const Document& document) {
    const std::shared_ptr<Work> work = document.work();
    if (!work) {
        return false;
    }
    for (const auto& track : ExportedTracks(*work)) {
        for (const auto& pattern : ExportedPatterns(*track)) {
            for (int n = 0; n < pattern->GetNoteCount(); ++n) {
                if (InVisibleWindow(*pattern, *pattern->GetNote(n))) {
                    return true;
                }
            }
        }
    }
    return false;
}

bool ExportWorkToMidi(const Document& document, const QString& path, const QString& aigc_text) {
    if (Seam()) {
        return Seam()(path, aigc_text);
    }
    const std::shared_ptr<Work> work = document.work();
    if (!work) {
        return false;
    }
    try {
        return WriteWork(*work, path, aigc_text);
    } catch (const std::exception& failure) {
        ZL_LOG_WARNING("LOG_CAT_CREATE") << "MIDI export failed: " << failure.what();
        return false;
    }
}

void SetExportWorkToMidiSeamForTest(std::function<bool(const QString&, const QString&)> seam) {
    Seam() = std::move(seam);
}

}  // namespace zerlin
