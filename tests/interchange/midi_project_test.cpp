// MIDI files into patterns: tick conversion, slurs, lyrics, tempo points, the vocal-to-MIDI window
// and the files that must not be read.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <tuple>

#include "center/user_work_center.h"
#include "support/byte_mutation.h"
#include "support/peak_memory.h"
#include "interchange/midi_project.h"
#include "interchange/smf/smf_file.h"
#include "interchange/smf_test_bytes.h"
#include "util/pinyin/pinyin.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/tempo.h"
#include "works/bean/work.h"
#include "works/bean/work_limits.h"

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

std::shared_ptr<MidiProject> Import(const Bytes& bytes, int insert = 0, int range_start = 0, int range_end = 0,
                                    bool a2m = false, std::optional<float> bpm = std::nullopt) {
    return MidiProjectFromBytes(testing::ToQt(bytes), insert, range_start, range_end, a2m, bpm);
}

/// start, width, key, lyric, pronunciation
using NoteRow = std::tuple<int, int, int, QString, QString>;

std::vector<NoteRow> Rows(const SingPattern& pattern) {
    std::vector<NoteRow> rows;
    for (int i = 0; i < pattern.GetNoteCount(); ++i) {
        const Note& note = *pattern.GetNote(i);
        rows.emplace_back(note.start_pos(), note.width_pos(), note.key_index(), note.lyric(), note.pronouncing());
    }
    return rows;
}

NoteRow La(int start, int width, int key) { return {start, width, key, "啦", "la"}; }
NoteRow Slur(int start, int width, int key) { return {start, width, key, "-", "-"}; }

Bytes On(uint32_t delta, int key, int channel = 0) {
    return Message(delta, {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), 100});
}
Bytes Off(uint32_t delta, int key, int channel = 0) {
    return Message(delta, {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 0});
}

TEST(MidiImport, ConvertsTicksToTheEditorsDivision) {
    const auto project = Import(Concat({Header(0, 1, 96), Track({On(96, 60), Off(48, 60)})}), 1920);
    ASSERT_TRUE(project);
    ASSERT_EQ(project->patterns.size(), 1);
    const SingPattern& pattern = *project->patterns[0];
    EXPECT_EQ(Rows(pattern), std::vector<NoteRow>{La(480, 240, 60)});
    EXPECT_EQ(pattern.real_pos(), 1920);
    EXPECT_EQ(pattern.real_dur(), 720);
    EXPECT_EQ(pattern.play_pos(), 0);
    EXPECT_EQ(pattern.play_dur(), 720);
    EXPECT_TRUE(pattern.name().isEmpty());
}

struct NotesCase {
    const char* what;
    Bytes track;
    std::vector<NoteRow> expected;
};

class MidiImportNotes : public ::testing::TestWithParam<NotesCase> {};

TEST_P(MidiImportNotes, BecomeTheseNotes) {
    const auto project = Import(Concat({Header(0, 1, 480), GetParam().track}));
    ASSERT_TRUE(project);
    if (GetParam().expected.empty()) {
        EXPECT_TRUE(project->patterns.isEmpty());
        return;
    }
    ASSERT_EQ(project->patterns.size(), 1);
    EXPECT_EQ(Rows(*project->patterns[0]), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, MidiImportNotes,
    ::testing::Values(
        // The held note goes on as a slur after the inner one ends.
        NotesCase{"Overlap", Track({On(0, 60), On(480, 64), Off(240, 64), Off(240, 60)}),
                  {La(0, 480, 60), Slur(480, 240, 64), Slur(720, 240, 60)}},
        // The next note starts where the last ends, its note on written first: no slur.
        NotesCase{"LegatoNoteOnFirst", Track({On(0, 60), On(480, 62), Off(0, 60), Off(480, 62)}),
                  {La(0, 480, 60), La(480, 480, 62)}},
        // After the top note ends the slur takes the nearest key still sounding across the tick (60,
        // not the oldest 48 nor 70); the notes started together at 0 end at once and are dropped.
        NotesCase{"SlurTakesTheClosestSoundingKey",
                  Track({On(0, 48), On(0, 70), On(0, 60), On(240, 61), Off(240, 61), Off(240, 60), Off(0, 70),
                         Off(0, 48)}),
                  {Slur(0, 240, 60), Slur(240, 240, 61), Slur(480, 240, 60)}},
        NotesCase{"ChannelsShareAPattern", Track({On(0, 60, 1), Off(480, 60, 1), On(0, 62, 9), Off(480, 62, 9)}),
                  {La(0, 480, 60), La(480, 480, 62)}},
        NotesCase{"ShortNoteMakesTheShortestPattern", Track({On(0, 60), Off(100, 60)}), {La(0, 100, 60)}},
        NotesCase{"NoteOnAndOffAtOneTick", Track({On(0, 60), Off(0, 60)}), {}},
        NotesCase{"UnpairedNoteOn", Track({On(0, 60)}), {}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(MidiImport, ShortestPatternIsOneQuarter) {
    const auto project = Import(Concat({Header(0, 1, 480), Track({On(0, 60), Off(100, 60)})}));
    ASSERT_TRUE(project && project->patterns.size() == 1);
    EXPECT_EQ(project->patterns[0]->real_dur(), 480);
}

// Each lyric goes onto the note that starts at its tick, even one made as a slur under a held note;
// lyrics whose ticks name no note fill the free notes in order; an empty one keeps the default.
TEST(MidiImport, LyricsLandOnTheNotesStartingAtTheirTicks) {
    const Bytes notes[] = {Concat({On(0, 60), Off(240, 60)}), Concat({On(0, 62), Off(240, 62)}),
                           Concat({On(0, 64), Off(240, 64)}), Concat({On(0, 65), Off(240, 65)})};
    const Bytes lyrics[] = {Meta(0, 0x05, "我"), Meta(0, 0x05, ""), Meta(0, 0x05, "我"), Meta(0, 0x05, "你")};
    struct Placement {
        const char* what;
        std::vector<Bytes> events;
        std::vector<NoteRow> expected;
    };
    const std::vector<NoteRow> in_order = {
        {0, 240, 60, "我", "wo"}, La(240, 240, 62), {480, 240, 64, "我", "wo"}, {720, 240, 65, "你", "ni"}};
    const std::vector<Placement> placements = {
        {"all before the notes", {lyrics[0], lyrics[1], lyrics[2], lyrics[3], notes[0], notes[1], notes[2], notes[3]},
         in_order},
        {"each on its note", {lyrics[0], notes[0], lyrics[1], notes[1], lyrics[2], notes[2], lyrics[3], notes[3]},
         in_order},
        {"all after the notes", {notes[0], notes[1], notes[2], notes[3], lyrics[0], lyrics[1], lyrics[2], lyrics[3]},
         in_order},
        // Written after each note's off, a lyric stands on the next note's tick and goes there.
        {"each at its note's end", {notes[0], lyrics[0], notes[1], lyrics[1], notes[2], lyrics[2], notes[3], lyrics[3]},
         {La(0, 240, 60), {240, 240, 62, "我", "wo"}, La(480, 240, 64), {720, 240, 65, "我", "wo"}}},
    };
    for (const Placement& placement : placements) {
        Bytes events;
        for (const Bytes& event : placement.events) {
            events.insert(events.end(), event.begin(), event.end());
        }
        const auto project = Import(Concat({Header(0, 1, 480), Track({events})}));
        ASSERT_TRUE(project && project->patterns.size() == 1) << placement.what;
        EXPECT_EQ(Rows(*project->patterns[0]), placement.expected) << placement.what;
    }

    // A held note with a melody over it, every lyric on a note on (a tick or two early is near
    // enough): the notes over the held one were slurs and are sung now.
    const Bytes held = Track({Meta(0, 0x05, "我"), On(0, 48), Meta(238, 0x05, "爱"), On(2, 64), Off(240, 64),
                              Meta(0, 0x05, "你"), On(0, 67), Off(240, 67), Off(480, 48)});
    const auto project = Import(Concat({Header(0, 1, 480), held}));
    ASSERT_TRUE(project && project->patterns.size() == 1);
    EXPECT_EQ(Rows(*project->patterns[0]), (std::vector<NoteRow>{{0, 240, 48, "我", "wo"},
                                                                 {240, 240, 64, "爱", "ai"},
                                                                 {480, 240, 67, "你", "ni"},
                                                                 Slur(720, 480, 48)}));

    // Fewer lyrics than notes, none on a note's tick: the slur keeps its "-".
    const Bytes track = Track({On(0, 60), On(240, 62), Off(240, 60), Off(240, 62), Meta(0, 0x05, "我"),
                               Meta(0, 0x05, "爱")});
    const auto fewer = Import(Concat({Header(0, 1, 480), track}));
    ASSERT_TRUE(fewer && fewer->patterns.size() == 1);
    EXPECT_EQ(Rows(*fewer->patterns[0]), (std::vector<NoteRow>{{0, 240, 60, "我", "wo"}, Slur(240, 480, 62)}));
}

/// Legato notes of 480 ticks, one per syllable, each lyric on its note; "" leaves a rest of a
/// quarter before the next note. Without notes: the lyrics alone, at the same ticks.
Bytes SyllableTrack(const std::vector<std::string>& syllables, uint8_t text_type = 0x05, bool with_notes = true) {
    Bytes events;
    uint32_t delta = 0;
    for (const std::string& syllable : syllables) {
        if (syllable.empty()) {
            delta += 480;
            continue;
        }
        const Bytes lyric = Meta(delta, text_type, syllable);
        events.insert(events.end(), lyric.begin(), lyric.end());
        delta = 480;
        if (with_notes) {
            const Bytes note = Concat({On(0, 60), Off(480, 60)});
            events.insert(events.end(), note.begin(), note.end());
            delta = 0;
        }
    }
    return Track({events});
}

std::vector<std::pair<QString, QString>> Sung(const SingPattern& pattern) {
    std::vector<std::pair<QString, QString>> sung;
    for (int i = 0; i < pattern.GetNoteCount(); ++i) {
        sung.emplace_back(pattern.GetNote(i)->lyric(), pattern.GetNote(i)->pronouncing());
    }
    return sung;
}

// A phrase runs until a rest, a line mark or punctuation; its characters are read together.
TEST(MidiImport, LyricsAreReadAPhraseAtATime) {
    struct Case {
        const char* what;
        Bytes file;
        std::vector<std::pair<QString, QString>> sung;
    };
    const std::vector<Case> cases = {
        {"one phrase", Concat({Header(0, 1, 480), SyllableTrack({"我", "行", "业"})}),
         {{"我", "wo"}, {"行", "hang"}, {"业", "ye"}}},
        {"a rest ends it", Concat({Header(0, 1, 480), SyllableTrack({"我", "行", "", "业"})}),
         {{"我", "wo"}, {"行", "xing"}, {"业", "ye"}}},
        {"punctuation ends it", Concat({Header(0, 1, 480), SyllableTrack({"我", "行，", "业"})}),
         {{"我", "wo"}, {"行", "xing"}, {"业", "ye"}}},
        {"a line end ends it", Concat({Header(0, 1, 480), SyllableTrack({"我", "行\r", "业"})}),
         {{"我", "wo"}, {"行", "xing"}, {"业", "ye"}}},
        // Karaoke: text events, "/" a new line, "\\" a new verse, "@" fields skipped, in a words
        // track of its own while the notes are in another.
        {"karaoke",
         Concat({Header(1, 3, 480), Track({Meta(0, 0x01, "@KMIDI KARAOKE FILE"), Meta(0, 0x01, "@TSong")}),
                 SyllableTrack({"\\我", "行", "/业", "我", "行", "业"}, 0x01, false),
                 Track({On(0, 60), Off(480, 60), On(0, 62), Off(480, 62), On(0, 64), Off(480, 64), On(0, 65),
                        Off(480, 65), On(0, 67), Off(480, 67), On(0, 69), Off(480, 69)})}),
         {{"我", "wo"}, {"行", "xing"}, {"业", "ye"}, {"我", "wo"}, {"行", "hang"}, {"业", "ye"}}},
        // Karaoke texts stand in only in a file without lyric events: read after a lyric event,
        // they are sung nowhere.
        {"lyric events before karaoke texts",
         Concat({Header(1, 4, 480), SyllableTrack({"我"}),
                 Track({Meta(0, 0x01, "@KMIDI KARAOKE FILE"), Meta(0, 0x01, "@TSong")}),
                 SyllableTrack({"\\你", "好", "/吗"}, 0x01, false),
                 Track({On(0, 60), Off(480, 60), On(0, 62), Off(480, 62), On(0, 64), Off(480, 64)})}),
         {{"啦", "la"}, {"啦", "la"}, {"啦", "la"}}},
        // A word sung across notes stays whole on its first note.
        {"hyphenated word", Concat({Header(0, 1, 480), SyllableTrack({"go-", "ing", "home"})}),
         {{"going", "going"}, {"-", "-"}, {"home", "home"}}},
    };
    for (const Case& c : cases) {
        const auto project = Import(c.file);
        ASSERT_TRUE(project) << c.what;
        ASSERT_FALSE(project->patterns.isEmpty()) << c.what;
        EXPECT_EQ(Sung(*project->patterns.back()), c.sung) << c.what;
    }
    // Text events of a file that is no karaoke file are no lyrics.
    const auto plain = Import(Concat({Header(0, 1, 480), SyllableTrack({"我", "行"}, 0x01)}));
    ASSERT_TRUE(plain && plain->patterns.size() == 1);
    EXPECT_EQ(Sung(*plain->patterns[0]), (std::vector<std::pair<QString, QString>>{{"啦", "la"}, {"啦", "la"}}));
}

// The lyric set's lines sung one character per note, a rest between lines: every note gets the
// syllable the converter gives its character in the whole line.
TEST(MidiImport, OneCharacterPerNoteReadsAsTheWholeLine) {
    QFile file(QStringLiteral(ZERLIN_SOURCE_DIR "/tests/util/pinyin/data/lyric_readings.tsv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    std::vector<std::string> syllables;
    std::vector<std::string> expected;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        const QString text = line.section('\t', 0, 0);
        for (const std::string& syllable : Pinyin::TextToPinyin(text)) {
            expected.push_back(syllable);
        }
        for (const uint32_t character : text.toUcs4()) {
            syllables.push_back(QString::fromUcs4(reinterpret_cast<const char32_t*>(&character), 1).toStdString());
        }
        syllables.emplace_back();  // a rest
    }
    ASSERT_GT(expected.size(), 1000u);
    const auto project = Import(Concat({Header(0, 1, 480), SyllableTrack(syllables)}));
    ASSERT_TRUE(project && project->patterns.size() == 1);
    const SingPattern& pattern = *project->patterns[0];
    ASSERT_EQ(static_cast<size_t>(pattern.GetNoteCount()), expected.size());
    int differ = 0;
    for (int i = 0; i < pattern.GetNoteCount(); ++i) {
        const QString want = QString::fromStdString(expected[static_cast<size_t>(i)]);
        differ += pattern.GetNote(i)->pronouncing() == want ? 0 : 1;
        EXPECT_EQ(pattern.GetNote(i)->pronouncing(), want) << "note " << i << " " << pattern.GetNote(i)->lyric().toStdString();
    }
    EXPECT_EQ(differ, 0);
}

// Notes that touch in the file touch after the conversion at any division, written with the next
// note on before the last note off or after it.
TEST(MidiImport, BackToBackNotesStayLegatoAtEveryDivision) {
    for (const int division : {96, 128, 192, 384, 480, 1000}) {
        for (const bool on_first : {true, false}) {
            const uint32_t length = static_cast<uint32_t>(division / 3 + 1);  // never a whole number of editor ticks
            Bytes events;
            for (int n = 0; n < 12; ++n) {
                const int key = 60 + n % 5;
                const Bytes next = on_first ? Concat({On(n == 0 ? 0 : length, key), Off(0, 60 + (n + 4) % 5)})
                                            : Concat({Off(n == 0 ? 0 : length, 60 + (n + 4) % 5), On(0, key)});
                events.insert(events.end(), next.begin(), next.end());
            }
            const Bytes last = Off(length, 60 + 11 % 5);
            events.insert(events.end(), last.begin(), last.end());
            const auto project = Import(Concat({Header(0, 1, division), Track({events})}));
            ASSERT_TRUE(project && project->patterns.size() == 1) << division;
            const SingPattern& pattern = *project->patterns[0];
            ASSERT_EQ(pattern.GetNoteCount(), 12) << division;
            for (int n = 0; n < 12; ++n) {
                const Note& note = *pattern.GetNote(n);
                EXPECT_NE(note.lyric(), QStringLiteral("-")) << division << " note " << n;
                EXPECT_EQ(note.start_pos(), static_cast<int>(int64_t{n} * length * 480 / division)) << division;
                EXPECT_EQ(note.start_pos() + note.width_pos(), static_cast<int>(int64_t{n + 1} * length * 480 / division))
                    << division << " note " << n;
            }
        }
    }
}

TEST(MidiImport, ALyricWithoutPinyinIsItsOwnPronunciation) {
    const auto project =
        Import(Concat({Header(0, 1, 480), Track({Meta(0, 0x05, "oh"), On(0, 60), Off(480, 60)})}));
    ASSERT_TRUE(project && project->patterns.size() == 1);
    EXPECT_EQ(Rows(*project->patterns[0]), (std::vector<NoteRow>{{0, 480, 60, "oh", "oh"}}));
}

TEST(MidiImport, TempoPointsAndNamesComeFromEveryTrackInOrder) {
    const Bytes bytes = Concat({
        Header(1, 3, 240),
        Track({Meta(0, 0x03, "conductor"), Tempo(0, 500000), Tempo(240, 0), Tempo(240, 1000000)}),
        // A lyric of a track without notes goes to a track whose notes start where it stands; none does here.
        Track({Tempo(0, 500000), Meta(0, 0x03, "first"), Meta(0, 0x03, "second"), Meta(960, 0x05, "unused")}),
        Track({On(0, 60), Off(240, 60)}),
    });
    const auto project = Import(bytes);
    ASSERT_TRUE(project);
    std::vector<std::pair<int, float>> tempos;
    for (const auto& tempo : project->tempos) {
        tempos.emplace_back(tempo->pos(), tempo->bpm());
    }
    // A tempo of 0 microseconds per quarter note has no BPM and is left out.
    EXPECT_EQ(tempos, (std::vector<std::pair<int, float>>{{0, 120.0f}, {960, 60.0f}, {0, 120.0f}}));
    EXPECT_EQ(project->track_names, (QStringList{"conductor", "first", "second"}));
    ASSERT_EQ(project->patterns.size(), 1);  // only the third track has notes
    EXPECT_EQ(Rows(*project->patterns[0]), std::vector<NoteRow>{La(0, 480, 60)});
}

// As a player reads the file: in tick order, and of several set-tempo events at one tick the
// last (in file order, across tracks too).
TEST(MidiImport, TheTempoMapKeepsTheLastTempoAtATick) {
    struct Case {
        const char* what;
        Bytes file;
        std::vector<std::pair<int, float>> map;
    };
    const auto two_tracks = [](Bytes first, Bytes second) {
        return Concat({Header(1, 2, 480), Track({first}), Track({second})});
    };
    const std::vector<Case> cases = {
        // abc2midi writes its default 120 and then the tune's own tempo, both at 0.
        {"two at one tick", Concat({Header(0, 1, 480), Track({Tempo(0, 500000), Tempo(0, 750000), Tempo(1920, 600000)})}),
         {{0, 80.0f}, {1920, 100.0f}}},
        {"across tracks", two_tracks(Tempo(0, 600000), Tempo(0, 1000000)), {{0, 60.0f}}},
        {"out of order across tracks", two_tracks(Tempo(960, 1000000), Tempo(0, 750000)), {{0, 80.0f}, {960, 60.0f}}},
    };
    for (const Case& c : cases) {
        const auto project = Import(c.file);
        ASSERT_TRUE(project) << c.what;
        std::vector<std::pair<int, float>> map;
        for (const auto& tempo : TempoMap(*project)) {
            map.emplace_back(tempo->pos(), tempo->bpm());
        }
        EXPECT_EQ(map, c.map) << c.what;
    }
}

TEST(MidiImport, VocalToMidiKeepsTheNotesInsideTheRange) {
    const Bytes bytes = Concat({Header(0, 1, 480),
                                Track({On(100, 60), Off(100, 60), On(100, 62), Off(200, 62), On(1500, 64), Off(500, 64)})});
    const auto project = Import(bytes, 1000, 1200, 3000, true);
    ASSERT_TRUE(project && project->patterns.size() == 1);
    const SingPattern& pattern = *project->patterns[0];
    EXPECT_EQ(pattern.real_pos(), 1200);
    EXPECT_EQ(pattern.real_dur(), 1800);
    // The note at 100 starts before the range, the one at 2000 ends after it.
    EXPECT_EQ(Rows(pattern), std::vector<NoteRow>{La(100, 200, 62)});

    const auto unranged = Import(bytes, 1000, 3000, 3000, true);
    ASSERT_TRUE(unranged && unranged->patterns.size() == 1);
    EXPECT_EQ(unranged->patterns[0]->real_pos(), 1000);
    EXPECT_EQ(unranged->patterns[0]->GetNoteCount(), 3);
}

TEST(MidiImport, VocalToMidiRescalesToTheFirstTempo) {
    const Bytes bytes = Concat({Header(0, 1, 480), Track({Tempo(0, 500000), On(301, 60), Off(480, 60)})});
    const auto halved = Import(bytes, 0, 0, 0, true, 60.0f);
    ASSERT_TRUE(halved && halved->patterns.size() == 1);
    EXPECT_EQ(Rows(*halved->patterns[0]), std::vector<NoteRow>{La(150, 240, 60)});
    // Without vocal-to-MIDI mode, or without a first tempo, nothing is rescaled.
    EXPECT_EQ(Rows(*Import(bytes, 0, 0, 0, false, 60.0f)->patterns[0]), std::vector<NoteRow>{La(301, 480, 60)});
    EXPECT_EQ(Rows(*Import(bytes, 0, 0, 0, true)->patterns[0]), std::vector<NoteRow>{La(301, 480, 60)});
}

struct UnreadableCase {
    const char* what;
    Bytes bytes;
    std::optional<float> a2m_bpm = std::nullopt;
};

class MidiImportRefuses : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(MidiImportRefuses, WithAnEmptyResult) {
    const auto& param = GetParam();
    EXPECT_EQ(Import(param.bytes, 0, 0, 0, param.a2m_bpm.has_value(), param.a2m_bpm), nullptr);
}

const Bytes kNote = Track({On(0, 60), Off(480, 60)});
constexpr uint32_t kLimit = kMaxWorkTicks;

INSTANTIATE_TEST_SUITE_P(
    Files, MidiImportRefuses,
    ::testing::Values(
        UnreadableCase{"DivisionZero", Concat({Header(1, 1, 0), kNote})},
        UnreadableCase{"SmpteDivision", Concat({Header(1, 1, 0xE728), kNote})},
        UnreadableCase{"FormatTwo", Concat({Header(2, 1, 480), kNote})},
        UnreadableCase{"TrackLongerThanTheFile", Concat({Header(1, 1, 480), {'M', 'T', 'r', 'k', 0, 0, 0, 50}, On(0, 60)})},
        UnreadableCase{"SecondTrackLongerThanTheFile",
                       Concat({Header(1, 2, 480), kNote, {'M', 'T', 'r', 'k', 0, 0, 0, 50}, On(0, 60)})},
        UnreadableCase{"NoteBeyondTheLongestPattern", Concat({Header(0, 1, 480), Track({On(kLimit + 1, 60), Off(1, 60)})})},
        UnreadableCase{"WidthBeyondTheLongestPattern", Concat({Header(0, 1, 480), Track({On(0, 60), Off(kLimit + 1, 60)})})},
        UnreadableCase{"PatternBeyondTheLongest",
                       Concat({Header(0, 1, 480), Track({On(kLimit - 10, 60), Off(100, 60)})})},
        UnreadableCase{"ScaledBeyondTheLongest", Concat({Header(0, 1, 480), Track({On(kLimit / 2, 60), Off(10, 60)})}),
                       1000.0f},
        UnreadableCase{"TempoBeyondTheLongest", Concat({Header(0, 1, 1), Track({Tempo(kLimit / 100, 500000)})})},
        UnreadableCase{"ManyLongPatterns", Concat({Header(1, 3, 480), Track({On(kLimit - 100, 60), Off(10, 60)}),
                                                   Track({On(kLimit - 100, 60), Off(10, 60)}),
                                                   Track({On(kLimit - 100, 60), Off(10, 60)})})}),
    [](const auto& info) { return std::string(info.param.what); });

// Files the import must refuse quickly and without the memory they ask for: 65,535 tiny tracks
// each made a pattern and a row of the import dialog, against a work of at most 30 tracks.
TEST(MidiImport, OversizedFilesAreRefusedCheaply) {
    const Bytes note = Track({On(0, 60), Off(480, 60)});
    Bytes many = Header(1, 65535, 480);
    many.reserve(many.size() + note.size() * 65535);
    for (int i = 0; i < 65535; ++i) {
        many.insert(many.end(), note.begin(), note.end());
    }
    Bytes dense = Header(0, 1, 480);  // notes past what a work holds, two bytes each in running status
    {
        Bytes events = On(0, 60);
        for (int i = 0; i < kMaxNoteCount; ++i) {
            events.insert(events.end(), {1, 60, 0, 0, 60, 100});  // off (velocity 0), then on again
        }
        const Bytes chunk = Track({events});
        dense.insert(dense.end(), chunk.begin(), chunk.end());
    }
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"65,535 tracks", testing::ToQt(many)},
        {"more notes than a work holds", testing::ToQt(dense)},
        {"past the size cap", QByteArray(kMaxMidiFileBytes + 1, '\0')},
    };
    for (const auto& c : cases) {
        std::shared_ptr<MidiProject> project;
        const long peak = test::PeakGrowthMb([&] { project = MidiProjectFromBytes(c.bytes, 0, 0, 0, false, 120.0f); });
        EXPECT_EQ(project, nullptr) << c.name;
#if !defined(__SANITIZE_THREAD__)  // there the figure is mostly the sanitizer's shadow of each allocation
        EXPECT_LT(peak, 400) << c.name;
#else
        (void)peak;
#endif
    }
    // 256 tracks, the most a file may have, still read.
    Bytes most = Header(1, 256, 480);
    for (int i = 0; i < 256; ++i) {
        most.insert(most.end(), note.begin(), note.end());
    }
    const auto project = Import(most);
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->patterns.size(), 256);
}

TEST(MidiImport, ReadsFilesAndRefusesMissingOnes) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("song.mid");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(testing::ToQt(Concat({Header(0, 1, 480), Track({On(480, 60), Off(480, 60)})})));
    file.close();

    auto work = std::make_shared<Work>();
    work->AddTempo(0, 60.0f);
    UserWorkCenter::GetInstance()->SetCurrentWork(50, work);
    const auto plain = ReadMidiProject(path, 0, 0, 0, false);
    ASSERT_TRUE(plain && plain->patterns.size() == 1);
    EXPECT_EQ(Rows(*plain->patterns[0]), std::vector<NoteRow>{La(480, 480, 60)});
    // Vocal-to-MIDI mode reads the open work's first tempo.
    const auto a2m = ReadMidiProject(path, 0, 0, 0, true);
    ASSERT_TRUE(a2m && a2m->patterns.size() == 1);
    EXPECT_EQ(Rows(*a2m->patterns[0]), std::vector<NoteRow>{La(240, 240, 60)});
    UserWorkCenter::GetInstance()->SetCurrentWork(0, nullptr);

    EXPECT_EQ(ReadMidiProject(folder.filePath("missing.mid"), 0, 0, 0, false), nullptr);

    // A device, a FIFO or a link to either was read for ever (its size is 0), until memory ran out.
    const QString fifo = folder.filePath("fifo.mid");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", folder.filePath("zero.mid")));
    ASSERT_TRUE(QFile::link(fifo, folder.filePath("fifo-link.mid")));
    for (const QString& special : {QStringLiteral("/dev/zero"), fifo, folder.filePath("zero.mid"),
                                   folder.filePath("fifo-link.mid")}) {
        // Refused before it is read: a FIFO no one writes blocks its reader for ever.
        EXPECT_EQ(ReadMidiProject(special, 0, 0, 0, false), nullptr) << special.toStdString();
    }
}

// The import's slur rules, written as plainly as they read, over whole lists: the checked
// implementation keeps indexes instead of scanning, and must give the same notes.
std::vector<NoteRow> ReferenceNotes(const std::vector<smf::Event>& events) {
    struct Sounding {
        int start, width, key;
    };
    std::vector<NoteRow> out;
    std::vector<Sounding> sounding;
    auto end_last = [&out](int tick) {
        if (!out.empty()) {
            std::get<1>(out.back()) = tick - std::get<0>(out.back());
        }
    };
    for (const smf::Event& event : events) {
        const int tick = static_cast<int>(event.tick);
        const int duration = static_cast<int>(event.duration);
        if (event.IsNoteOn()) {
            NoteRow note = La(tick, -1, event.Key());
            if (!sounding.empty()) {
                end_last(tick);
                if (sounding.back().start + sounding.back().width != tick) {
                    note = Slur(tick, -1, event.Key());
                }
            }
            out.push_back(note);
            sounding.push_back({tick, duration, event.Key()});
        } else if (event.IsNoteOff() && !sounding.empty()) {
            const auto f = std::find_if(sounding.begin(), sounding.end(), [&](const Sounding& s) { return s.width == duration; });
            const bool found = f != sounding.end();
            const bool newest = found && f + 1 == sounding.end();
            if (found) {
                sounding.erase(f);
            }
            if (found && !sounding.empty()) {
                if (newest) {
                    end_last(tick);
                    int key = sounding.front().key;
                    int distance = std::abs(key - event.Key());
                    for (const Sounding& s : sounding) {
                        if (s.start < tick && tick < s.start + s.width && std::abs(s.key - event.Key()) < distance) {
                            key = s.key;
                            distance = std::abs(s.key - event.Key());
                        }
                    }
                    out.push_back(Slur(tick, -1, key));
                }
            } else {
                end_last(tick);
            }
        }
    }
    std::erase_if(out, [](const NoteRow& row) { return std::get<1>(row) <= 0; });
    return out;
}

/// A file of one track of the events, and the notes the plain rules give for them as read back.
std::pair<Bytes, std::vector<NoteRow>> WithReferenceNotes(const std::vector<smf::Event>& events) {
    smf::File file;
    file.format = 0;
    file.tracks.push_back(events);
    Bytes bytes;
    smf::File read;
    if (!smf::WriteSmf(file, &bytes) || smf::ReadSmf(bytes.data(), bytes.size(), &read) != smf::ReadStatus::kOk) {
        ADD_FAILURE() << "the events did not make a file";
        return {};
    }
    smf::PairNotes(&read);
    return {bytes, ReferenceNotes(read.tracks[0])};
}

TEST(MidiImport, RandomPolyphonyGivesTheNotesOfThePlainRules) {
    std::mt19937 random(1950);
    for (int round = 0; round < 300; ++round) {
        // Random overlapping notes of a few keys and two channels, each closed at a random later tick.
        std::vector<smf::Event> events;
        for (int n = 0; n < 40; ++n) {
            const int64_t start = random() % 2000;
            const int64_t length = random() % 5 == 0 ? 0 : 1 + random() % 800;
            const int key = 55 + static_cast<int>(random() % 12);
            const int channel = static_cast<int>(random() % 2);
            events.push_back(smf::NoteOnEvent(start, channel, key, 90));
            if (random() % 10 != 0) {
                events.push_back(smf::NoteOffEvent(start + length, channel, key));
            }
        }
        std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.tick < b.tick; });
        const auto [bytes, expected] = WithReferenceNotes(events);
        const auto project = Import(bytes);
        ASSERT_TRUE(project);
        const std::vector<NoteRow> actual = project->patterns.isEmpty() ? std::vector<NoteRow>{} : Rows(*project->patterns[0]);
        ASSERT_EQ(actual, expected) << "round " << round;
    }
}

// A track's notes share allocations of a few hundred notes each; a melody over a held note makes a
// slur after every release, so these 401 notes fill more than one. Notes kept after the project is
// gone stay whole, freed in any order (the sanitizer build catches a note freed with its neighbours).
TEST(MidiImport, NotesOutliveTheImportWhateverTheirNumber) {
    std::vector<smf::Event> events{smf::NoteOnEvent(0, 0, 48, 90)};
    for (int n = 0; n < 200; ++n) {
        events.push_back(smf::NoteOnEvent(240 + n * 480, 0, 60 + n % 12, 90));
        events.push_back(smf::NoteOffEvent(480 + n * 480, 0, 60 + n % 12));
    }
    events.push_back(smf::NoteOffEvent(240 + 200 * 480, 0, 48));
    const auto [bytes, expected] = WithReferenceNotes(events);
    ASSERT_EQ(expected.size(), 401u);

    // Freed in the order made, so the last allocation outlives the others, then in a shuffled order.
    for (const bool shuffled : {false, true}) {
        std::vector<std::shared_ptr<Note>> kept;
        {
            const auto project = Import(bytes);
            ASSERT_TRUE(project);
            ASSERT_EQ(project->patterns.size(), 1);
            ASSERT_EQ(Rows(*project->patterns[0]), expected);
            for (int i = 0; i < project->patterns[0]->GetNoteCount(); i += 7) {
                kept.push_back(project->patterns[0]->GetNote(i));
            }
        }
        if (shuffled) {
            std::shuffle(kept.begin(), kept.end(), std::mt19937(7));
        }
        while (!kept.empty()) {
            const Note& note = *kept.front();
            const NoteRow row{note.start_pos(), note.width_pos(), note.key_index(), note.lyric(), note.pronouncing()};
            EXPECT_NE(std::find(expected.begin(), expected.end(), row), expected.end());
            kept.erase(kept.begin());
        }
    }
}

// The rendering threads hold notes too, so a shared allocation of notes may see its last notes
// let go on two threads at once, while the importing thread drops the project: it is given back
// exactly once, after the last of them (run under ThreadSanitizer by `make tsan`).
TEST(MidiImport, NotesLetGoOnSeveralThreadsFreeTheirAllocationOnce) {
    std::vector<smf::Event> events;
    for (int n = 0; n < 300; ++n) {
        events.push_back(smf::NoteOnEvent(n * 480, 0, 60 + n % 12, 90));
        events.push_back(smf::NoteOffEvent(n * 480 + 240, 0, 60 + n % 12));
    }
    const auto made = WithReferenceNotes(events);
    const auto& bytes = made.first;
    const auto& expected = made.second;
    for (int round = 0; round < 20; ++round) {
        std::vector<std::shared_ptr<Note>> halves[2];
        auto project = Import(bytes);
        ASSERT_TRUE(project && project->patterns.size() == 1);
        for (int i = 0; i < project->patterns[0]->GetNoteCount(); ++i) {
            halves[i % 2].push_back(project->patterns[0]->GetNote(i));
        }
        std::atomic<int> ready{0};
        const auto let_go = [&ready, &expected](std::vector<std::shared_ptr<Note>> notes) {
            ready.fetch_add(1);
            while (ready.load() < 3) {
            }
            for (auto& note : notes) {
                const NoteRow row{note->start_pos(), note->width_pos(), note->key_index(), note->lyric(),
                                  note->pronouncing()};
                EXPECT_NE(std::find(expected.begin(), expected.end(), row), expected.end());
                note.reset();
            }
        };
        std::thread first(let_go, std::move(halves[0]));
        std::thread second(let_go, std::move(halves[1]));
        ready.fetch_add(1);
        while (ready.load() < 3) {
        }
        project.reset();
        first.join();
        second.join();
    }
}

// More distinct lyric texts than the import keeps at hand by their bytes, each sung twice: every
// note gets its own, whichever texts share a slot.
TEST(MidiImport, ManyDistinctLyricsEachLandOnTheirNote) {
    std::vector<std::string> syllables;
    std::vector<std::pair<QString, QString>> sung;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 600; ++i) {
            const std::string word = "w" + std::to_string(i);
            syllables.push_back(word);
            sung.emplace_back(QString::fromStdString(word), QString::fromStdString(word));
        }
    }
    const auto project = Import(Concat({Header(0, 1, 480), SyllableTrack(syllables)}));
    ASSERT_TRUE(project && project->patterns.size() == 1);
    EXPECT_EQ(Sung(*project->patterns[0]), sung);
}

// Random edits of a file with overlaps, lyrics and tempos: every one gives an empty result or
// patterns of notes with positive widths inside them, and no sanitizer report.
TEST(MidiImport, MutatedFilesNeverCrash) {
    const Bytes seed = Concat({
        Header(1, 2, 96),
        Track({Meta(0, 0x03, "tempo"), Tempo(0, 500000), Tempo(96, 400000)}),
        Track({Meta(0, 0x05, "我"), Meta(0, 0x05, "爱"), On(0, 60), On(48, 64), Off(24, 64), Message(0, {0x91, 67, 80}),
               Off(24, 60), Message(24, {0x81, 67, 0}), On(0, 62, 9), Off(96, 62, 9)}),
    });
    std::mt19937 random(4107);
    int read = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes = testing::ToQt(seed);
        testing::MutateBytes(bytes, random, 4);
        const auto project = MidiProjectFromBytes(bytes, 480, 0, 0, round % 2 == 0, 90.0f);
        if (!project) {
            continue;
        }
        ++read;
        for (const auto& pattern : project->patterns) {
            for (int i = 0; i < pattern->GetNoteCount(); ++i) {
                const Note& note = *pattern->GetNote(i);
                ASSERT_GT(note.width_pos(), 0);
                ASSERT_LE(note.start_pos() + note.width_pos(), pattern->real_dur());
            }
        }
    }
    EXPECT_GT(read, 100);
}


// Few-note files as other tools write them, each built with the kit's writer: how their words land
// and read. Every case read wrongly before: phrases broke at any gap, karaoke words were lost to a
// label, words tracks were matched by exact ticks and given to the first taker, local code pages
// and control bytes came through as they were, and a file without tempo had no tempo map.
namespace outside {

/// One sung note: start, length, lyric (none when empty), channel.
struct Played {
    int64_t start;
    int64_t length;
    std::string lyric;
    int channel = 0;
};

/// A track of notes (key 60 + index % 12), each with its lyric event at its start when it has one,
/// after the track's other events.
std::vector<smf::Event> NoteTrack(const std::vector<Played>& notes, std::vector<smf::Event> before = {}) {
    std::vector<smf::Event> events = std::move(before);
    for (size_t i = 0; i < notes.size(); ++i) {
        const Played& note = notes[i];
        if (!note.lyric.empty()) {
            events.push_back(smf::MetaEvent(note.start, smf::kMetaLyric, note.lyric));
        }
        const int key = 60 + static_cast<int>(i % 12);
        events.push_back(smf::NoteOnEvent(note.start, note.channel, key, 90));
        events.push_back(smf::NoteOffEvent(note.start + note.length, note.channel, key));
    }
    return events;
}

/// Notes of one beat each, `gap` ticks apart, the lyrics in order ("" for none).
std::vector<Played> Beats(const std::vector<std::string>& lyrics, int64_t gap, int64_t first = 0) {
    std::vector<Played> notes;
    for (size_t i = 0; i < lyrics.size(); ++i) {
        notes.push_back({first + static_cast<int64_t>(i) * 480, 480 - gap, lyrics[i]});
    }
    return notes;
}

/// Events of one type at the ticks given, texts in order.
std::vector<smf::Event> Texts(uint8_t type, const std::vector<std::pair<int64_t, std::string>>& texts) {
    std::vector<smf::Event> events;
    for (const auto& [tick, text] : texts) {
        events.push_back(smf::MetaEvent(tick, type, text));
    }
    return events;
}

/// Lyric events one beat apart from `first`, each shifted by `offset` ticks.
std::vector<smf::Event> WordsTrack(const std::vector<std::string>& words, int64_t offset, uint8_t type = smf::kMetaLyric) {
    std::vector<std::pair<int64_t, std::string>> texts;
    for (size_t i = 0; i < words.size(); ++i) {
        texts.emplace_back(static_cast<int64_t>(i) * 480 + offset, words[i]);
    }
    return Texts(type, texts);
}

Bytes File(std::vector<std::vector<smf::Event>> tracks) {
    smf::File file;
    file.format = tracks.size() == 1 ? 0 : 1;
    file.division = 480;
    file.tracks = std::move(tracks);
    Bytes bytes;
    EXPECT_TRUE(smf::WriteSmf(file, &bytes));
    return bytes;
}

using Readings = std::vector<std::pair<QString, QString>>;

struct Case {
    const char* what;
    Bytes file;
    std::vector<Readings> patterns;  ///< every pattern's notes: lyric and pronunciation
    std::vector<std::pair<int, float>> tempos = {};  ///< the tempo map, when the case is about it
    int unreadable = 0;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

Readings La(int count) { return Readings(static_cast<size_t>(count), {"啦", "la"}); }

std::string Raw(std::initializer_list<int> bytes) {
    std::string out;
    for (const int b : bytes) {
        out += static_cast<char>(b);
    }
    return out;
}

std::vector<Case> Cases() {
    const Readings bank = {{"银", "yin"}, {"行", "hang"}, {"里", "li"}};
    const Readings love = {{"我", "wo"}, {"爱", "ai"}, {"你", "ni"}};
    const std::vector<std::string> bank_words = {"银", "行", "里"};
    const std::vector<std::string> love_words = {"我", "爱", "你"};
    // A piano part under the melody: a chord note on every beat and one between.
    std::vector<Played> piano;
    for (int64_t t = 0; t < 1440; t += 240) {
        piano.push_back({t, 240, ""});
    }
    // A hi-hat on every eighth, on the drum channel.
    std::vector<Played> hihat;
    for (int64_t t = 0; t < 1440; t += 240) {
        hihat.push_back({t, 60, "", 9});
    }
    const std::vector<smf::Event> karaoke_header =
        Texts(smf::kMetaText, {{0, "@KMIDI KARAOKE FILE"}, {0, "@TSong"}});
    return {
        {"OneTickGaps", File({NoteTrack(Beats(bank_words, 1))}), {bank}},
        {"TenTickGaps", File({NoteTrack(Beats(bank_words, 10))}), {bank}},
        {"NinetyPercentGates", File({NoteTrack(Beats(bank_words, 48))}), {bank}},
        // abc2midi -STFW: the note track carries fields and a label, the words have a track of their own.
        {"LabelInTheNoteTrackWordsInTheirOwn",
         File({karaoke_header,
               WordsTrack({"\\我", "爱", "/你"}, 0, smf::kMetaText),
               NoteTrack(Beats({"", "", ""}, 1),
                         Texts(smf::kMetaText, {{0, "Melody"}, {0, "N:from abc2midi"}, {0, "%%MIDI program 1"}}))}),
         {love}},
        {"WordsThreeTicksLate", File({WordsTrack(love_words, 3), NoteTrack(Beats({"", "", ""}, 0))}), {love}},
        {"WordsFiveTicksEarly",
         File({NoteTrack(Beats({"", "", ""}, 0, 480)), WordsTrack(love_words, 480 - 5)}), {love}},
        // Two stanzas' words tracks, the melody, and a piano part: the second stanza finds the melody
        // taken and goes nowhere else.
        {"TwoStanzas",
         File({WordsTrack(love_words, 0), WordsTrack(bank_words, 0), NoteTrack(Beats({"", "", ""}, 0)),
               NoteTrack(piano)}),
         {love, La(6)}},
        {"DrumsBeforeTheMelody",
         File({NoteTrack(hihat), NoteTrack(Beats({"", "", ""}, 0)), WordsTrack(love_words, 0)}), {La(6), love}},
        // 我爱你 in GBK, as Chinese Windows tools write it; bytes of no encoding keep their note.
        {"GbkLyrics",
         File({NoteTrack(Beats({Raw({0xCE, 0xD2}), Raw({0xB0, 0xAE}), Raw({0xC4, 0xE3}), Raw({0xFF, 0x80, 0xFF})}, 0))}),
         {{{"我", "wo"}, {"爱", "ai"}, {"你", "ni"}, {"啦", "la"}}},
         {},
         1},
        {"ControlBytesAndUtf16",
         File({NoteTrack(Beats({std::string(3, '\0'), Raw({0xFF, 0xFE, 0x60, 0x4F}), "好\x01"}, 0))}),
         {{{"啦", "la"}, {"你", "ni"}, {"好", "hao"}}}},
        // LilyPond and others put the stanza number at the first word's tick.
        {"VerseNumber",
         File({NoteTrack(Beats(love_words, 0), Texts(smf::kMetaLyric, {{0, "1. "}}))}), {love}},
        {"HyphenatedWordWithRests",
         File({NoteTrack(Beats({"Hal-", "le-", "lu-", "jah"}, 240))}),
         {{{"Hallelujah", "Hallelujah"}, {"-", "-"}, {"-", "-"}, {"-", "-"}}}},
        {"TwoCharactersInOneEvent",
         File({NoteTrack(Beats({"明天", "", "会", "更好", "你"}, 0))}),
         {{{"明", "ming"}, {"天", "tian"}, {"会", "hui"}, {"更好", "geng hao"}, {"你", "ni"}}}},
        {"ToneDigits", File({NoteTrack(Beats({"ni3", "hao3", "lv4"}, 0))}),
         {{{"ni3", "ni"}, {"hao3", "hao"}, {"lv4", "lv"}}}},
        {"NoTempo", File({NoteTrack(Beats({"", ""}, 0))}), {La(2)}, {{0, 120.0f}}},
        {"FirstTempoLate",
         File({{smf::TempoEvent(960, 1000000)}, NoteTrack(Beats({"", ""}, 0))}), {La(2)}, {{0, 120.0f}, {960, 60.0f}}},
    };
}

class MidiImportOutsideFiles : public ::testing::TestWithParam<Case> {};

TEST_P(MidiImportOutsideFiles, LandAndReadAsSung) {
    const Case& c = GetParam();
    const auto project = Import(c.file);
    ASSERT_TRUE(project);
    std::vector<Readings> patterns;
    for (const auto& pattern : project->patterns) {
        patterns.push_back(Sung(*pattern));
    }
    EXPECT_EQ(patterns, c.patterns);
    if (!c.tempos.empty()) {
        std::vector<std::pair<int, float>> map;
        for (const auto& tempo : TempoMap(*project)) {
            map.emplace_back(tempo->pos(), tempo->bpm());
        }
        EXPECT_EQ(map, c.tempos);
    }
    EXPECT_EQ(project->unreadable_lyrics, c.unreadable);
}

INSTANTIATE_TEST_SUITE_P(Files, MidiImportOutsideFiles, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace outside

}  // namespace
}  // namespace zerlin
