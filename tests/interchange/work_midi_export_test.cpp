// The open work as a MIDI file: the bytes written, which tracks, patterns and notes go in, the
// check before the export, and the file read back by the import.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "document/document.h"
#include "interchange/midi_project.h"
#include "interchange/smf/smf_file.h"
#include "interchange/smf_test_bytes.h"
#include "interchange/work_midi_export.h"
#include "util/pinyin/pinyin.h"
#include "works/bean/audio_pattern.h"
#include "works/bean/audio_track.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/tempo.h"
#include "works/bean/work.h"

namespace zerlin {
namespace {

using testing::Bytes;
using testing::Chunk;
using testing::Concat;
using testing::Header;
using testing::Message;
using testing::Meta;
using testing::Tempo;
using testing::Track;

// Handed to each export as its text argument and expected back unchanged, in a text event at tick
// 0 of a pattern's track.
const QString kText = QStringLiteral("{\"AIGC\":{\"Label\":\"AI\"}}");

// The start counts from the pattern's own 0, not from the start of the work; the export adds the
// pattern's position. Tests that look only at ticks or track names keep the default lyric.
std::shared_ptr<Note> MakeNote(int start, int width, int key, const char* lyric = "啦", const char* pronunciation = "la") {
    auto note = std::make_shared<Note>(start, width, key);
    note->set_lyric(QString::fromUtf8(lyric));
    note->SetPronunciation(QString::fromUtf8(pronunciation));
    return note;
}

// The window is given by play_pos and play_dur in the pattern's own ticks, so 480 and 960 open it
// from 480 to 1440. The defaults open all 3840 ticks, and notes are then left out only where a
// test narrows the window.
std::shared_ptr<SingPattern> MakePattern(const QString& name, int real_pos, std::vector<std::shared_ptr<Note>> notes,
                                         int play_pos = 0, int play_dur = 3840) {
    auto pattern = std::make_shared<SingPattern>(name, real_pos, 3840, play_pos, play_dur);
    for (const auto& note : notes) {
        pattern->AddNote(note);
    }
    return pattern;
}

// Solo and mute are both off by default, which makes a track exportable as long as no other track
// is soloed.
std::shared_ptr<SingTrack> MakeTrack(std::vector<std::shared_ptr<SingPattern>> patterns, bool solo = false,
                                     bool mute = false) {
    auto track = std::make_shared<SingTrack>(QStringLiteral("#FF3A3A"), QStringLiteral("singer"));
    for (const auto& pattern : patterns) {
        track->AddPattern(pattern);
    }
    track->set_solo(solo);
    track->set_mute(mute);
    return track;
}

// The document and the fixture share one Work. Tests therefore add tracks and tempos to work after
// SetUp, and the export made through document sees them.
class WorkMidiExport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        work = std::make_shared<Work>();
        (void)document.SetWork(work);
    }

    // Always writes to out.mid in the test's own folder, so a test can open the same file again
    // afterwards. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value; after a failure the test goes on with whatever bytes were read.
    Bytes Export() {
        const QString path = folder.filePath("out.mid");
        EXPECT_TRUE(ExportWorkToMidi(document, path, kText));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return testing::FromQt(file.readAll());
    }

    // Goes through the program's own reader, so tests can look at events by tick and kind instead
    // of by byte offset. The ticks it gives are absolute, not deltas.
    smf::File ExportAndRead() {
        const Bytes bytes = Export();
        smf::File file;
        EXPECT_EQ(smf::ReadSmf(bytes.data(), bytes.size(), &file), smf::ReadStatus::kOk);
        return file;
    }

    QTemporaryDir folder;
    Document document;
    std::shared_ptr<Work> work;
};

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

TEST_F(WorkMidiExport, WritesTheHeaderTheEmptyFirstTrackAndOneTrackPerPattern) {
    work->AddTrack(MakeTrack({MakePattern(QString(), 1920, {MakeNote(0, 480, 60)})}));
    work->AddTempo(0, 120.0f);
    work->AddTempo(1920, 60.0f);
    // Notes stand at their work ticks, as the tempo map does: the pattern's note at its 0 is
    // written at 1920, where the pattern starts; the marks say where its window starts and ends.
    const Bytes expected = Concat({
        Header(1, 2, 480),
        Chunk("MTrk", {0x00, 0xFF, 0x2F, 0x00}),
        Track({
            Meta(0, 0x01, Utf8(kText)),
            Meta(0, 0x03, "未命名"),
            Tempo(0, 500000),  // 07 A1 20
            Message(0, {0xC0, 0x00}),
            Meta(1920, 0x7F, "\x7Dpattern:start"),
            Meta(0, 0x05, "啦"),
            Tempo(0, 1000000),  // 0F 42 40
            Message(0, {0x90, 60, 50}),
            Message(480, {0x90, 60, 0}),
            Meta(3360, 0x7F, "\x7Dpattern:end"),
        }),
    });
    // Deltas count from the event before. The note runs from 1920 to 2400 and the window ends at
    // 1920 + 3840 = 5760, hence the last delta of 3360. The tempo of tick 1920 stands before the
    // note on of that tick, so the note starts at the new speed. The note off is written as a note
    // on with velocity 0.
    EXPECT_EQ(Export(), expected);
}

TEST_F(WorkMidiExport, AtOneTickTheLyricComesBeforeTheNoteOffAndTheNoteOnLast) {
    work->AddTrack(MakeTrack({MakePattern("p", 0, {MakeNote(0, 480, 60, "你", "ni"), MakeNote(480, 480, 62, "好", "")})}));
    const smf::File file = ExportAndRead();
    ASSERT_EQ(file.tracks.size(), 2u);
    const auto& events = file.tracks[1];
    ASSERT_EQ(events.size(), 11u);  // with the marks of the window's start and end
    // The characters go into the file, as UTF-8.
    EXPECT_EQ(events[3].payload, "你");
    // The first note ends at 480, just where the second starts. The off must come before the on:
    // for two notes of the same key the other order would let the off of the old note cut the new
    // one short.
    EXPECT_EQ(events[6].tick, 480);
    EXPECT_TRUE(events[6].IsMeta(smf::kMetaLyric));
    EXPECT_EQ(events[6].payload, "好");
    EXPECT_TRUE(events[7].IsNoteOff());
    EXPECT_EQ(events[7].Key(), 60);
    EXPECT_TRUE(events[8].IsNoteOn());
    EXPECT_EQ(events[8].Key(), 62);
}

/// The track names of the MIDI tracks after the first, and where tempo events stand.
struct Written {
    std::vector<std::string> names;
    // Indices into the file's tracks, so 1 is the first track after the empty one, while entry 0
    // of note_starts belongs to that same track.
    std::vector<int> with_tempos;
    std::vector<std::vector<int>> note_starts;
};

// Starts at 1 to skip the empty first track. A track without notes still adds an empty list to
// note_starts, but a track without a name event adds nothing to names.
Written Summary(const smf::File& file) {
    Written written;
    for (size_t t = 1; t < file.tracks.size(); ++t) {
        std::vector<int> starts;
        bool tempo = false;
        for (const auto& event : file.tracks[t]) {
            if (event.IsMeta(smf::kMetaTrackName)) {
                written.names.push_back(event.payload);
            }
            tempo = tempo || event.IsMeta(smf::kMetaTempo);
            // The reader has to tell a note on from one with velocity 0, which the export writes
            // as a note off; otherwise note ends would be listed as starts too.
            if (event.IsNoteOn()) {
                starts.push_back(static_cast<int>(event.tick));
            }
        }
        if (tempo) {
            written.with_tempos.push_back(static_cast<int>(t));
        }
        written.note_starts.push_back(starts);
    }
    return written;
}

// Track a is soloed and muted at once and is still written, while b, neither soloed nor muted, is
// dropped because another track has solo.
TEST_F(WorkMidiExport, SoloDecidesOverMuteAndAudioTracksAreLeftOut) {
    work->AddTrack(MakeTrack({MakePattern("a", 0, {MakeNote(0, 480, 60)})}, true, true));
    work->AddTrack(MakeTrack({MakePattern("b", 0, {MakeNote(0, 480, 60)})}));
    work->AddTrack(std::make_shared<AudioTrack>());
    EXPECT_TRUE(HasExportableNotes(document));
    EXPECT_EQ(Summary(ExportAndRead()).names, (std::vector<std::string>{"a"}));
}

TEST_F(WorkMidiExport, MutedPatternsAndNotesOutsideTheWindowAreLeftOut) {
    work->AddTempo(0, 100.0f);
    work->AddTempo(960, 90.0f);
    work->AddTrack(MakeTrack({MakePattern("muted", 0, {MakeNote(0, 480, 60)}),
                              // Window 480 to 1440: the note ending exactly at its end is written.
                              MakePattern("window", 0,
                                          {MakeNote(0, 480, 60), MakeNote(480, 480, 61), MakeNote(960, 480, 62),
                                           MakeNote(1200, 480, 63)},
                                          480, 960),
                              MakePattern("outside", 0, {MakeNote(0, 480, 60)}, 960, 960)}));
    work->AddTrack(MakeTrack({MakePattern("muted track", 0, {MakeNote(0, 480, 60)})}, false, true));
    work->AddTrack(MakeTrack({MakePattern("second", 0, {MakeNote(0, 480, 60)}), MakePattern("third", 0, {MakeNote(0, 480, 64)})}));
    // Mutes the first pattern of the first track, so the tempo map has to move on to the next
    // pattern, the one named window.
    std::dynamic_pointer_cast<SingTrack>(work->GetTrack(0))->GetPattern(0)->set_is_mute(true);

    const Written written = Summary(ExportAndRead());
    EXPECT_EQ(written.names, (std::vector<std::string>{"window", "outside", "second", "third"}));
    // Of the notes in the window 480 to 1440, the one at 0 ends where it opens, 480 and 960 fit,
    // and 1200 would run on to 1680, so it is dropped whole instead of shortened. The pattern
    // named outside has no note in its window but still gets a track, hence the empty list.
    EXPECT_EQ(written.note_starts, (std::vector<std::vector<int>>{{480, 960}, {}, {0}, {0}}));
    // Every exported track carries the whole tempo map once, in its first exported pattern.
    EXPECT_EQ(written.with_tempos, (std::vector<int>{1, 3}));
}

struct ExportableCase {
    const char* what;
    std::function<void(Work&)> build;
    bool exportable;
};

class HasExportableNotesTest : public ::testing::TestWithParam<ExportableCase> {};

// Calls only the check made before an export, not the export itself. The expected answers must
// stay in step with the rules for solo, mute and windows that the export tests pin down.
TEST_P(HasExportableNotesTest, FollowsWhatTheExportWrites) {
    auto work = std::make_shared<Work>();
    GetParam().build(*work);
    Document document;
    (void)document.SetWork(work);
    EXPECT_EQ(HasExportableNotes(document), GetParam().exportable);
}

INSTANTIATE_TEST_SUITE_P(
    Works, HasExportableNotesTest,
    ::testing::Values(
        ExportableCase{"Empty", [](Work&) {}, false},
        ExportableCase{"OneNote", [](Work& w) { w.AddTrack(MakeTrack({MakePattern("p", 0, {MakeNote(0, 480, 60)})})); }, true},
        ExportableCase{"MutedTrack",
                       [](Work& w) { w.AddTrack(MakeTrack({MakePattern("p", 0, {MakeNote(0, 480, 60)})}, false, true)); },
                       false},
        ExportableCase{"MutedPattern",
                       [](Work& w) {
                           auto pattern = MakePattern("p", 0, {MakeNote(0, 480, 60)});
                           pattern->set_is_mute(true);
                           w.AddTrack(MakeTrack({pattern}));
                       },
                       false},
        ExportableCase{"OutsideTheWindow",
                       [](Work& w) { w.AddTrack(MakeTrack({MakePattern("p", 0, {MakeNote(0, 480, 60)}, 240, 960)})); },
                       false},
        ExportableCase{"AnotherTrackSoloed",
                       [](Work& w) {
                           w.AddTrack(MakeTrack({MakePattern("p", 0, {MakeNote(0, 480, 60)})}));
                           // The soloed track is empty, yet its solo still shuts out the other
                           // track, so nothing is left to export.
                           w.AddTrack(MakeTrack({}, true));
                       },
                       false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(WorkMidiExport, NothingToExportWritesFormatZeroWithTheEmptyTrack) {
    work->AddTrack(MakeTrack({MakePattern("p", 0, {MakeNote(0, 480, 60)})}, false, true));
    // With no pattern to write the export still succeeds. The file is format 0 with one track
    // holding just the end-of-track event, and the text argument does not appear in it.
    EXPECT_EQ(Export(), Concat({Header(0, 1, 480), Chunk("MTrk", {0x00, 0xFF, 0x2F, 0x00})}));
}

TEST_F(WorkMidiExport, UnwritablePathsFail) {
    work->AddTrack(MakeTrack({MakePattern("p", 0, {MakeNote(0, 480, 60)})}));
    EXPECT_FALSE(ExportWorkToMidi(document, folder.filePath("missing/out.mid"), kText));
    EXPECT_FALSE(ExportWorkToMidi(document, folder.path(), kText));  // a folder
    (void)document.SetWork(nullptr);
    // This path could be written, so the failure comes from the missing work alone. The next check
    // makes sure that no file is left behind by it.
    EXPECT_FALSE(ExportWorkToMidi(document, folder.filePath("out.mid"), kText));
    EXPECT_FALSE(QFile::exists(folder.filePath("out.mid")));
}

// Export and import give back the notes, their characters and their pronunciations: a reading
// the user chose survives beside the characters, and only there does pinyin enter the file.
TEST_F(WorkMidiExport, TheImportReadsTheExportBack) {
    work->AddTempo(0, 120.0f);
    work->AddTempo(1920, 75.0f);
    // As typed: 一闪一闪亮晶晶 read as a line; 行 set by hand to hang where the line reads xing;
    // a pinyin lyric; a slur; a rest before the last phrase.
    const char* star[] = {"一", "闪", "一", "闪", "亮", "晶", "晶"};
    std::vector<std::shared_ptr<Note>> first;
    // The line is converted as a whole so that characters with several readings get the one that
    // fits their context. These notes then carry the expected reading and need no mark of their
    // own in the file.
    const std::vector<std::string> readings = Pinyin::TextToPinyin(QStringLiteral("一闪一闪亮晶晶"));
    for (int i = 0; i < 7; ++i) {
        first.push_back(MakeNote(i * 240, 240, 60 + i, star[i], readings[static_cast<size_t>(i)].c_str()));
    }
    first.push_back(MakeNote(1680, 240, 64, "-", "-"));
    // The slur before it ends at 1680 + 240 = 1920, so this note at 2400 follows a rest of 480
    // ticks.
    first.push_back(MakeNote(2400, 240, 64, "我", "wo"));
    first.push_back(MakeNote(2640, 480, 65, "行", "hang"));
    const std::vector<std::shared_ptr<Note>> second = {MakeNote(240, 480, 55, "la", "la"), MakeNote(720, 480, 57, "你", "ni")};
    work->AddTrack(MakeTrack({MakePattern("one", 1920, first)}));
    work->AddTrack(MakeTrack({MakePattern("two", 0, second)}));
    const QString path = folder.filePath("round.mid");
    ASSERT_TRUE(ExportWorkToMidi(document, path, kText));

    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const Bytes bytes = testing::FromQt(written.readAll());
    smf::File file;
    ASSERT_EQ(smf::ReadSmf(bytes.data(), bytes.size(), &file), smf::ReadStatus::kOk);
    std::vector<std::string> lyrics;
    std::vector<std::string> kept;
    for (const auto& event : file.tracks[1]) {
        if (event.IsMeta(smf::kMetaLyric)) {
            // Lyric events must hold the characters alone. Chosen readings travel in
            // sequencer-specific events, where the byte 7D comes first, and so the text "pron:" is
            // looked for at index 1.
            lyrics.push_back(event.payload);
        } else if (event.IsMeta(smf::kMetaSequencerSpecific) && event.payload.find("pron:") == 1) {
            kept.push_back(event.payload);
        }
    }
    EXPECT_EQ(lyrics, (std::vector<std::string>{"一", "闪", "一", "闪", "亮", "晶", "晶", "-", "我", "行"}));
    // Only 行 differs from what its line would give, so exactly one mark is expected; a mark for
    // any other note would fail here.
    EXPECT_EQ(kept, std::vector<std::string>{std::string("\x7D") + "pron:hang"});

    const auto project = ReadMidiProject(path, 0, 0, 0, false);
    ASSERT_TRUE(project);
    EXPECT_EQ(project->track_names, (QStringList{"one", "two"}));
    EXPECT_EQ(project->pattern_track_names, (QStringList{"one", "two"}));
    ASSERT_EQ(project->patterns.size(), 2);
    EXPECT_EQ(project->patterns[0]->real_pos(), 1920);
    // The last note ends at 2640 + 480 = 3120, so a length of 3840 cannot come from the notes; it
    // needs the window marks in the file. In the same way the second pattern starts at 0 though
    // its first note stands at 240.
    EXPECT_EQ(project->patterns[0]->real_dur(), 3840);
    EXPECT_EQ(project->patterns[1]->real_pos(), 0);
    for (const auto& [pattern, notes] : {std::pair{project->patterns[0], first}, std::pair{project->patterns[1], second}}) {
        // Must stop the test on a mismatch, because the loop below uses one index for both the
        // pattern and the list of original notes.
        ASSERT_EQ(pattern->GetNoteCount(), static_cast<int>(notes.size()));
        for (int i = 0; i < pattern->GetNoteCount(); ++i) {
            const Note& read = *pattern->GetNote(i);
            const Note& original = *notes[static_cast<size_t>(i)];
            EXPECT_EQ(read.start_pos(), original.start_pos());
            EXPECT_EQ(read.width_pos(), original.width_pos());
            EXPECT_EQ(read.key_index(), original.key_index());
            EXPECT_EQ(read.lyric(), original.lyric()) << i;
            EXPECT_EQ(read.pronouncing(), original.pronouncing()) << i << " " << original.lyric().toStdString();
        }
    }
    std::vector<std::pair<int, float>> tempos;
    for (const auto& tempo : TempoMap(*project)) {
        tempos.emplace_back(tempo->pos(), tempo->bpm());
    }
    // Both exported tracks carry the tempo map, yet each change must come back once. Exact
    // comparison of floats works here because 120 and 75 beats per minute are whole numbers of
    // microseconds, 500000 and 800000.
    EXPECT_EQ(tempos, (std::vector<std::pair<int, float>>{{0, 120.0f}, {1920, 75.0f}}));
}

// Other players place each note by the file's own tempo map; they played every pattern from the
// file's start before. Read back as they read it, every note sounds at the work's own time of it,
// and the import puts each pattern back where it stood.
TEST_F(WorkMidiExport, OtherPlayersPlayEveryNoteAtTheWorksTime) {
    // The changes at 3840 and 9600 both lie before bar 9, which starts at 15360, so its notes are
    // on time only if all three tempos are written at the right ticks.
    work->AddTempo(0, 90.0f);
    work->AddTempo(3840, 120.0f);
    work->AddTempo(9600, 75.0f);
    const auto phrase = [](int key) {
        std::vector<std::shared_ptr<Note>> notes;
        for (int i = 0; i < 4; ++i) {
            // The fourth note is moved by 120 ticks to 1560 and ends at 1920, on the bar line, so
            // the gaps between the notes are not all alike.
            notes.push_back(MakeNote(i * 480 + (i == 3 ? 120 : 0), 360, key + i));
        }
        return notes;
    };
    constexpr int kBar = 1920;
    work->AddTrack(MakeTrack({MakePattern("bar 1", 0, phrase(60)), MakePattern("bar 9", 8 * kBar, phrase(64))}));
    work->AddTrack(MakeTrack({MakePattern("bar 2", kBar, phrase(55))}));
    const smf::File file = ExportAndRead();

    // The file's tempo map, as a player builds it from every track.
    std::map<int64_t, uint32_t> tempo_map;
    // Keyed by tick, the copies of the map in different tracks fall together into one, and the
    // walk below meets the changes in order of time.
    for (const auto& track : file.tracks) {
        for (const auto& event : track) {
            if (event.IsMeta(smf::kMetaTempo)) {
                // Read as unsigned bytes because char may be signed, and a byte such as A1 would
                // then turn negative and spoil the sum. The value has three bytes, highest first:
                // 07 A1 20 is 500000.
                const auto* b = reinterpret_cast<const uint8_t*>(event.payload.data());
                tempo_map[event.tick] = (uint32_t{b[0]} << 16) | (uint32_t{b[1]} << 8) | b[2];
            }
        }
    }
    // Adds up the sections of constant tempo before the tick, then the rest at the last tempo. For
    // tick 15360 that is 8 beats at 90, 12 at 120 and 12 at 75 beats per minute: about 5.33 + 6 +
    // 9.6 = 20.93 seconds.
    const auto seconds = [&](int64_t tick) {
        double at = 0.0;
        int64_t from = 0;
        uint32_t micros = 500000;  // until the first tempo event
        for (const auto& [point, value] : tempo_map) {
            // A change at the tick itself affects only what comes after it, so it can be left out
            // of the time up to that tick.
            if (point >= tick) {
                break;
            }
            at += static_cast<double>(point - from) * micros / file.division / 1e6;
            from = point;
            micros = value;
        }
        return at + static_cast<double>(tick - from) * micros / file.division / 1e6;
    };
    std::vector<double> played;
    for (size_t t = 1; t < file.tracks.size(); ++t) {
        for (const auto& event : file.tracks[t]) {
            if (event.IsNoteOn()) {
                played.push_back(seconds(event.tick));
            }
        }
    }
    std::vector<double> own;
    // The starts follow the order of the file's tracks, bar 1, bar 9, bar 2, so that both lists
    // line up by index. The key plays no part in the times, so one phrase serves for all three.
    for (const int start : {0, 8 * kBar, kBar}) {
        for (const auto& note : phrase(60)) {
            own.push_back(work->TickToSecond(start + note->start_pos()));
        }
    }
    ASSERT_EQ(played.size(), own.size());
    for (size_t i = 0; i < own.size(); ++i) {
        // The tolerance is needed because 90 beats per minute is 666666.67 microseconds a beat,
        // and the file can store only whole ones.
        EXPECT_NEAR(played[i], own[i], 0.001) << "note " << i;
    }

    const auto project = ReadMidiProject(folder.filePath("out.mid"), 0, 0, 0, false);
    ASSERT_TRUE(project);
    ASSERT_EQ(project->patterns.size(), 3);
    // Imported patterns come in the order of the tracks written, not in order of time, so the one
    // at bar 9 has index 1.
    for (const auto& [index, start] : {std::pair{0, 0}, std::pair{1, 8 * kBar}, std::pair{2, kBar}}) {
        const SingPattern& pattern = *project->patterns[index];
        EXPECT_EQ(pattern.real_pos(), start) << index;
        EXPECT_EQ(pattern.real_dur(), 3840) << index;
        ASSERT_EQ(pattern.GetNoteCount(), 4) << index;
        for (int n = 0; n < 4; ++n) {
            // Starts are again relative to the pattern: the import has to take off the position
            // that the export added, or bar 9 would begin at 15360 instead of 0.
            EXPECT_EQ(pattern.GetNote(n)->start_pos(), phrase(60)[static_cast<size_t>(n)]->start_pos()) << index;
        }
    }
}

}  // namespace
}  // namespace zerlin
