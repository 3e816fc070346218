// Writes the starting corpus of each fuzz target into <folder>/native, <folder>/legacy,
// <folder>/score and <folder>/midi: small valid files of each kind, built the way the reader
// tests build theirs.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <memory>

#include "interchange/midi_project.h"
#include "interchange/smf_test_bytes.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"
#include "works/project/nrbf/legacy_project_writer.h"
#include "works/project/project_file_manager.h"
#include "zerlin_model.pb.h"

namespace {

using namespace zerlin;

// Opening with WriteOnly truncates, so a rerun replaces an older seed instead of leaving its tail
// behind. A short write counts as a failure.
bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

std::shared_ptr<Work> SmallWork() {
    auto work = std::make_shared<Work>();
    work->AddTempo(0, 120.0f);
    work->AddTempo(1920, 90.0f);
    work->AddBeat(0, 4, 4);
    work->AddBeat(2, 3, 8);
    work->AddTone(0, QStringLiteral("C大调"));
    work->AddMark(960, QStringLiteral("A"));
    work->set_duration(7680);
    auto track = std::make_shared<SingTrack>(QStringLiteral("#8E9CB6"), QStringLiteral("singer"));
    track->set_is_rap_track(true);
    auto pattern = std::make_shared<SingPattern>(QStringLiteral("A"), 480, 1920, 0, 1920);
    // Three notes end to end, at 0, 480 and 960, with pitches 60, 61 and 62.
    for (int i = 0; i < 3; ++i) {
        auto note = std::make_shared<Note>(i * 480, 480, 60 + i);
        note->set_lyric(QStringLiteral("啦"));
        note->SetPronunciation(QStringLiteral("la"));
        pattern->AddNote(note);
    }
    // Only ticks 100 to 399 are drawn, so the curve starts inside the first note and stops before
    // its end.
    for (int t = 100; t < 400; ++t) {
        pattern->GetCurve(0)[t] = 60.0f + static_cast<float>(t % 5);
    }
    track->AddPattern(pattern);
    work->AddTrack(track);
    return work;
}

// A work the size of a long song, saved by the editor's own writer: every tick of a long pattern
// drawn in all three curves, with many notes, so the fuzzer starts from files of a megabyte or so.
std::shared_ptr<Work> LongWork() {
    std::shared_ptr<Work> work = SmallWork();
    auto track = std::make_shared<SingTrack>(QStringLiteral("#50B9FA"), QStringLiteral("singer"));
    constexpr int kLength = 30000;
    auto pattern = std::make_shared<SingPattern>(QStringLiteral("long"), 1920, kLength, 0, kLength);
    // 30000 / 240 gives 125 touching notes that fill the pattern exactly; the pitches climb from
    // 55 to 74 and start again.
    for (int i = 0; i < kLength / 240; ++i) {
        auto note = std::make_shared<Note>(i * 240, 240, 55 + i % 20);
        note->set_lyric(QStringLiteral("啦"));
        note->SetPronunciation(QStringLiteral("la"));
        pattern->AddNote(note);
    }
    // The end tick is included, so 30001 values are set. Tick 30000 is a multiple of 1000 and
    // therefore drawn, which makes the last run a single point after a gap.
    for (int t = 0; t <= kLength; ++t) {
        // Runs with gaps between them, so the closing nodes are there too.
        const bool drawn = t % 1000 < 900;
        // -1 marks a tick with nothing drawn, in all three curves alike. The drawn values step
        // through 60.0 to 63.6 here, 0 to 1.0 in the next curve and 0 to 1.2 in the last, and
        // their different periods keep the curves from repeating together.
        pattern->GetCurve(0)[t] = drawn ? 60.0f + static_cast<float>(t % 37) / 10.0f : -1.0f;
        pattern->GetCurve(1)[t] = drawn ? static_cast<float>(t % 101) / 100.0f : -1.0f;
        pattern->GetCurve(2)[t] = drawn ? static_cast<float>(t % 13) / 10.0f : -1.0f;
    }
    track->AddPattern(pattern);
    work->AddTrack(track);
    return work;
}

// The long work goes through SaveProject to disk, while the small one is turned into a model in
// memory, because that model is changed and serialised a second time as the old file. A failed
// save is remembered in its own flag and does not stop the other two seeds.
bool WriteNativeSeeds(const QDir& dir) {
    bool saved = ProjectFileManager::SaveProject(LongWork(), dir.filePath("long_work"));
    proto::AppModel model;
    ProjectFileManager::WorkToModel(SmallWork(), "seed.zrlp3", &model);
    bool ok = Write(dir.filePath("work"), QByteArray::fromStdString(model.SerializeAsString()));
    // An old file: its vibratos are baked into the pitch curve on load.
    model.set_version("3.0.0");
    // The model holds its tracks as packed Any messages, so the track is unpacked into a copy,
    // edited and packed back below. Without the PackFrom the vibrato would never reach the model.
    proto::SingingTrack track;
    model.track_list(0).UnpackTo(&track);
    // Index 0 is valid for the pattern and the note only because SmallWork puts one pattern with
    // three notes into its first track; protobuf does not create missing elements here.
    proto::Vibrato* vibrato = track.mutable_pattern_list(0)->mutable_note_list(0)->mutable_vibrato();
    vibrato->set_start(0.2f);
    vibrato->set_end(0.9f);
    vibrato->set_frequency(5.0f);
    vibrato->set_amplitude(1.0f);
    vibrato->set_attack_x(0.2f);
    vibrato->set_attack_y(0.8f);
    vibrato->set_release_x(0.3f);
    vibrato->set_release_y(0.5f);
    model.mutable_track_list(0)->PackFrom(track);
    ok = Write(dir.filePath("old_work"), QByteArray::fromStdString(model.SerializeAsString())) && ok;
    return ok && saved;
}

bool WriteLegacySeeds(const QDir& dir) {
    using zerlin::testing::LegacyProjectSpec;
    using zerlin::testing::LegacyTrackSpec;
    LegacyProjectSpec spec;
    spec.tempos = {{0, 12000}, {3840, 9050}};
    spec.beats = {{0, 3, 4}, {4, 6, 8}};
    LegacyTrackSpec singing;
    // The first two notes touch at 480, then 720 to 960 is empty. The third note has no lyric,
    // unlike the other two.
    singing.notes = {{0, 480, 72, QStringLiteral("你好")}, {480, 240, 74, QStringLiteral("-")}, {960, 480, 70, {}, 1}};
    singing.pitch_line = QList<zerlin::testing::LegacyPointSpec>{{2000, 7200}, {2400, 7300}};
    LegacyTrackSpec audio;
    audio.kind = LegacyTrackSpec::Kind::kAudio;
    LegacyTrackSpec none;
    none.kind = LegacyTrackSpec::Kind::kNull;
    // One singing, one audio and one null track, so that the corpus reaches the reader's handling
    // of each of these kinds.
    spec.tracks = {singing, audio, none};
    return Write(dir.filePath("project"), zerlin::testing::WriteLegacyProject(spec));
}

bool WriteScoreSeeds(const QDir& dir) {
    // The entries follow on without gaps, at 0, 4, 6 and 8 up to 12, and vary the fields: a rest
    // without text, a pitch with two spellings, a slur, and a note without pinyin. The score uses
    // the phrase twice, so positions start again at 0 in the second utterance.
    const QJsonArray phrase{
        QJsonObject{{"position", 0}, {"duration", 4}, {"pitch", "C5"}, {"text", "你"}, {"pinyin", "ni"}},
        QJsonObject{{"position", 4}, {"duration", 2}, {"pitch", "rest"}},
        QJsonObject{{"position", 6}, {"duration", 2}, {"pitch", "D#4/Eb4"}, {"text", "好"}, {"is_slur", true}},
        QJsonObject{{"position", 8}, {"duration", 4}, {"pitch", "G4"}, {"text", "a"}},
    };
    const QJsonObject score{{"bpm", 96.5},        {"beat_unit", "eighth"}, {"n_beats_one_measure", 6},
                            {"clef", "G"},        {"n_measure", 4},        {"utterances", QJsonArray{phrase, phrase}}};
    return Write(dir.filePath("score"), QJsonDocument(score).toJson(QJsonDocument::Compact));
}

// A seed that the reader refuses would start the fuzzer off the paths worth exploring.
bool Loads(const QString& path, const char* kind) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = file.readAll();
    WorksParseError error(-1);
    ProjectFileManager manager;
    if (QLatin1String(kind) == QLatin1String("native")) {
        // The native reader takes a path and the other two take the bytes read above. The returned
        // works are dropped, since only the error code decides.
        manager.OpenProject(path, &error);
    } else if (QLatin1String(kind) == QLatin1String("legacy")) {
        manager.ImportLegacyProject(bytes, &error);
    } else {
        manager.ImportScoreJson(bytes, &error);
    }
    if (error.code() != WorksParseError::kNoError) {
        std::fprintf(stderr, "seed %s is refused with code %d\n", qPrintable(path), static_cast<int>(error.code()));
        return false;
    }
    return true;
}

/// Two MIDI files: a conductor track and overlapping notes with lyrics, and one with running
/// status and system-exclusive events at another division.
bool WriteMidiSeeds(const QDir& dir) {
    using zerlin::testing::Bytes;
    using zerlin::testing::Concat;
    using zerlin::testing::Header;
    using zerlin::testing::Message;
    using zerlin::testing::Meta;
    using zerlin::testing::Tempo;
    using zerlin::testing::ToQt;
    using zerlin::testing::Track;
    // Times are deltas. Note 60 sounds from 0 to 960 and note 64 from 480 to 720 inside it; 60 is
    // ended by a note-on with velocity 0, the other form of note-off. The second channel then
    // plays 62 from 960 to 1440. The tempo goes from 120 to 80 beats per minute at tick 1920.
    const Bytes song = Concat({
        Header(1, 2, 480),
        Track({Meta(0, 0x03, "tempo"), Tempo(0, 500000), Tempo(1920, 750000)}),
        Track({Meta(0, 0x03, "voice"), Meta(0, 0x05, "\xE6\x88\x91"), Meta(0, 0x05, "ai"), Message(0, {0x90, 60, 100}),
               Message(480, {0x90, 64, 100}), Message(240, {0x80, 64, 0}), Message(240, {0x90, 60, 0}),
               Message(0, {0x91, 62, 90}), Message(480, {0x81, 62, 0})}),
    });
    // {60, 0} and {62, 80} carry no status byte and reuse 0x90. The program change replaces that
    // running status, so the last message has to state 0x90 again. Note 62 lasts from 48 to 144.
    const Bytes running = Concat({
        Header(0, 1, 96),
        Track({Message(0, {0xF0, 0x02, 0x7E, 0xF7}), Message(0, {0x90, 60, 100}), Message(48, {60, 0}), Message(0, {62, 80}),
               Message(0, {0xC0, 1}), Message(96, {0x90, 62, 0})}),
    });
    bool ok = true;
    for (const auto& [name, bytes] : {std::pair{"song", song}, std::pair{"running", running}}) {
        const QByteArray file = ToQt(bytes);
        ok = Write(dir.filePath(QLatin1String(name)), file) && ok;
        // MIDI seeds are checked here, as they are written, which is why the final loop in main
        // leaves their folder out.
        if (!MidiProjectFromBytes(file, 0, 0, 0, false, std::nullopt)) {
            std::fprintf(stderr, "MIDI seed %s is refused\n", name);
            ok = false;
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds <folder>\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    // QFile does not create missing folders, so they must exist before the first Write.
    for (const char* kind : {"native", "legacy", "score", "midi"}) {
        root.mkpath(QLatin1String(kind));
    }
    // The chain stops at the first kind that fails, so later kinds are then not written. The loop
    // below still checks whatever the folders hold, including files from earlier runs.
    bool ok = WriteNativeSeeds(QDir(root.filePath("native"))) && WriteLegacySeeds(QDir(root.filePath("legacy"))) &&
                    WriteScoreSeeds(QDir(root.filePath("score"))) && WriteMidiSeeds(QDir(root.filePath("midi")));
    for (const char* kind : {"native", "legacy", "score"}) {
        const QDir dir(root.filePath(QLatin1String(kind)));
        for (const QString& name : dir.entryList(QDir::Files)) {
            // Loads stands before ok, so every refused seed is reported, not just the first.
            ok = Loads(dir.filePath(name), kind) && ok;
        }
    }
    return ok ? 0 : 1;
}
