/*
 * Imports legacy projects from memory or from disk and checks the resulting work, or the error
 * code when the import is refused. A test describes a project as a spec, WriteLegacyProject turns
 * it into bytes, and ProjectFileManager reads those bytes back as a Work. The fixture keeps the
 * error of the latest import, so its code has to be checked before the next import overwrites it.
 * The first tests compare converted values: timeline, track settings, notes, lyrics, pitch curves
 * and pattern lengths. The later ones feed in broken, cut or randomly altered projects and require
 * that a null work comes with a non-zero code.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "support/byte_mutation.h"
#include "util/pinyin/pinyin.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/track_color_palette.h"
#include "works/bean/work.h"
#include "works/project/nrbf/legacy_project_writer.h"
#include "works/project/project_file_manager.h"
#include "works/project/works_parse_error.h"

using zerlin::testing::LegacyNoteSpec;
using zerlin::testing::LegacyPointSpec;
using zerlin::testing::LegacyProjectSpec;
using zerlin::testing::LegacyTrackSpec;
using zerlin::testing::WriteLegacyProject;

namespace zerlin {
namespace {

// Holds the one error object that the import helpers fill and the tests read afterwards.
class LegacyProjectImportTest : public ::testing::Test {
protected:
    // The lyric tests compare pronunciations such as "zhong", so the dictionary is loaded once
    // before a suite starts. LegacyPitchLineTest inherits this and loads it again for its own
    // suite.
    static void SetUpTestSuite() { ASSERT_TRUE(Pinyin::LoadDictionary()); }

    // Writes the described fixture and imports it; `code` starts at 0 so a failure that leaves it untouched shows.
    std::shared_ptr<Work> Import(const LegacyProjectSpec& spec) { return ImportBytes(WriteLegacyProject(spec)); }
    // A new ProjectFileManager serves each call, so nothing kept in that object can carry over
    // from one import to the next.
    std::shared_ptr<Work> ImportBytes(const QByteArray& bytes) {
        error = WorksParseError(WorksParseError::kNoError);
        return ProjectFileManager().ImportLegacyProject(bytes, &error);
    }

    // Gives null when the track is not a singing track, which a caller can test for.
    static std::shared_ptr<SingTrack> SingTrackAt(const Work& work, int index) {
        return std::dynamic_pointer_cast<SingTrack>(work.GetTrack(index));
    }
    // Dereferences the cast track directly, so `track` must index a singing track that has at
    // least one pattern. The index counts the tracks of the imported work, not those of the spec,
    // and the two differ once a track is left out.
    static std::shared_ptr<SingPattern> PatternOf(const Work& work, int track) {
        return std::dynamic_pointer_cast<SingPattern>(SingTrackAt(work, track)->GetPattern(0));
    }

    WorksParseError error{WorksParseError::kNoError};
};

// Sets the notes alone and leaves the kind at the spec's default, which the tests rely on being a
// singing track.
LegacyTrackSpec SingingTrack(QList<LegacyNoteSpec> notes) {
    LegacyTrackSpec track;
    track.notes = std::move(notes);
    return track;
}

// Tempos are stored in hundredths of a BPM, so 9050 must come out as 90.5. Tempo positions are
// ticks but signature positions are bars: the second signature stays at 4 and is not turned into a
// tick.
TEST_F(LegacyProjectImportTest, BuildsTimelineFromTempoAndBeatRecords) {
    LegacyProjectSpec spec;
    spec.tempos = {{0, 12000}, {3840, 9050}};
    spec.beats = {{0, 3, 4}, {4, 6, 8}};
    const auto work = Import(spec);
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(error.code(), 0);

    ASSERT_EQ(work->GetTempoCount(), 2);
    EXPECT_EQ(work->GetTempo(0)->pos(), 0);
    EXPECT_EQ(work->GetTempo(0)->bpm(), 120.0f);
    EXPECT_EQ(work->GetTempo(1)->pos(), 3840);
    EXPECT_EQ(work->GetTempo(1)->bpm(), 90.5f);
    ASSERT_EQ(work->GetBeatCount(), 2);
    EXPECT_EQ(work->GetBeat(1)->pos(), 4);
    EXPECT_EQ(work->GetBeat(1)->numerator(), 6);
    EXPECT_EQ(work->GetBeat(1)->denominator(), 8);
    // The test sets neither a tone nor a loop, so the values from here on are what an import
    // yields when the spec is left at its defaults.
    ASSERT_EQ(work->GetToneCount(), 1);
    EXPECT_EQ(work->GetTone(0)->pos(), 0);
    EXPECT_EQ(work->GetTone(0)->tone(), "-");
    EXPECT_EQ(work->loop_start(), 0);
    EXPECT_EQ(work->loop_end(), 7680);
    EXPECT_EQ(work->master().volume(), 1.0f);
    EXPECT_EQ(work->GetTrackCount(), 0);
    // With no tracks the furthest end is 0, and the work still lasts 480 ticks. The same 480 is
    // added after the last pattern elsewhere: an end of 3000 gives 3480.
    EXPECT_EQ(work->duration(), 480);
}

// The track and its pattern must carry the same singer id, although the test names no singer.
// Volume and pan are compared exactly as floats, so any arithmetic on the way that changed the
// last bit would fail here.
TEST_F(LegacyProjectImportTest, CopiesTrackSettingsWithDefaultSingerAndPaletteColour) {
    LegacyTrackSpec old_track = SingingTrack({{0, 480, 72, QStringLiteral("中")}});
    old_track.volume = 0.3;
    old_track.pan = -0.25;
    old_track.name = QStringLiteral("主歌");
    old_track.mute = true;
    old_track.solo = true;
    LegacyProjectSpec spec;
    spec.tracks = {old_track};
    const auto work = Import(spec);
    ASSERT_NE(work, nullptr);
    const auto track = SingTrackAt(*work, 0);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->singer_id(), "f532206c-47de-4103-9017-cbb91b3f9366");
    EXPECT_EQ(track->volume(), 0.3f);
    EXPECT_EQ(track->pan(), -0.25f);
    EXPECT_EQ(track->name(), QStringLiteral("主歌"));
    EXPECT_TRUE(track->mute());
    EXPECT_TRUE(track->solo());
    EXPECT_EQ(track->color(), TrackColorPalette::GetInstance()->GetColor(-1));  // the latest of key -1
    const auto pattern = PatternOf(*work, 0);
    EXPECT_EQ(pattern->real_pos(), 0);
    EXPECT_EQ(pattern->singer_id(), "f532206c-47de-4103-9017-cbb91b3f9366");
}

TEST_F(LegacyProjectImportTest, ConvertsKeysLyricsAndSkipsMarkedNotes) {
    LegacyProjectSpec spec;
    // Keys drop by 12, for example 72 to 60 and 30 to 18. A lyric keeps its Chinese part, so "中a"
    // becomes "中", while "hello", a null string and an empty one all fall back to "啦". The slur
    // "-" is kept as it is.
    spec.tracks = {SingingTrack({
        {0, 480, 72, QStringLiteral("中a")},
        {480, 480, 30, QStringLiteral("-")},
        {960, 480, 64, QStringLiteral("hello")},
        {1440, 480, 65, QString()},
        {1920, 480, 66, QStringLiteral("跳"), 1},  // skip marker: left out
        {2400, 480, 67, QStringLiteral("")},
    })};
    const auto work = Import(spec);
    ASSERT_NE(work, nullptr);
    const auto pattern = PatternOf(*work, 0);
    // Six notes go in and five come out. The notes after the skipped one keep their own start, so
    // the expected starts jump from 1440 to 2400 instead of closing the gap.
    ASSERT_EQ(pattern->GetNoteCount(), 5);
    struct Expected {
        int start;
        int key;
        const char* lyric;
        const char* pronunciation;
        int state;
    };
    // One syllable per note, so the whole-pattern conversion of "中-啦啦啦" decides; for the
    // slur that is the converter's empty answer.
    const Expected expected[] = {
        {0, 60, "中", "zhong", 5},   {480, 18, "-", "", 3},      {960, 52, "啦", "la", 5},
        {1440, 53, "啦", "la", 5},   {2400, 55, "啦", "la", 5},
    };
    for (int i = 0; i < 5; ++i) {
        const auto& note = pattern->GetNote(i);
        EXPECT_EQ(note->start_pos(), expected[i].start) << i;
        EXPECT_EQ(note->width_pos(), 480) << i;
        EXPECT_EQ(note->key_index(), expected[i].key) << i;
        EXPECT_EQ(note->lyric(), QString::fromUtf8(expected[i].lyric)) << i;
        EXPECT_EQ(note->pronouncing(), QString::fromUtf8(expected[i].pronunciation)) << i;
        EXPECT_EQ(note->state(), expected[i].state) << i;
    }
}

TEST_F(LegacyProjectImportTest, KeepsFirstSyllablesWhenCountsDiffer) {
    LegacyProjectSpec spec;
    // Two notes hold three characters, so syllables cannot be dealt out one per note. Doing so
    // would give the second note "hang", the reading of 行 inside 银行. Each note is converted on its
    // own instead, and the first keeps just the first of its two syllables.
    spec.tracks = {SingingTrack({{0, 480, 72, QStringLiteral("银行")}, {480, 480, 72, QStringLiteral("行")}})};
    const auto work = Import(spec);
    ASSERT_NE(work, nullptr);
    const auto pattern = PatternOf(*work, 0);
    EXPECT_EQ(pattern->GetNote(0)->lyric(), QStringLiteral("银行"));
    EXPECT_EQ(pattern->GetNote(0)->pronouncing(), "yin");
    EXPECT_EQ(pattern->GetNote(1)->pronouncing(), "xing");  // its own character, not 银行's
}

// One signature and the point that survives under it. `kept_tick` is the position in the old file
// and `expected_index` the place in the new curve, so their difference must be exactly one bar:
// 2000 - 80 = 1920 for 4/4. A new case has to keep to that, because the test derives the bar
// length from it.
struct PitchLineCase {
    std::array<qint32, 3> beat;
    qint32 kept_tick;
    int expected_index;
};

// Joins the import fixture with gtest's parameter interface, so the same test body runs once per
// signature.
class LegacyPitchLineTest : public LegacyProjectImportTest, public ::testing::WithParamInterface<PitchLineCase> {};

TEST_P(LegacyPitchLineTest, MovesPointsBackOneBarIntoPitchScale) {
    const PitchLineCase& c = GetParam();
    // The note's 3000 ticks set the pattern length, which leaves room for the furthest moved
    // point, at index 180 in the 4/4 case.
    LegacyTrackSpec old_track = SingingTrack({{0, 3000, 60, QStringLiteral("啦")}});
    // The first point lands on index 0 after the move and must leave no trace there. The second
    // shows the scale: 6950 becomes 58.5, which is 69.5 less 11, whereas note keys drop by 12.
    old_track.pitch_line =
        QList<LegacyPointSpec>{{c.kept_tick - c.expected_index, 9000},  // exactly one bar: dropped
                               {c.kept_tick, 6950},
                               {c.kept_tick + 100, 1000}};               // below the scale: unvoiced
    LegacyProjectSpec spec;
    spec.beats = {c.beat};
    spec.tracks = {old_track};
    const auto work = Import(spec);
    ASSERT_NE(work, nullptr);
    // The curve has one value per tick, and -1 marks a tick without pitch. The whole curve is
    // compared, so a value spread to neighbouring ticks would fail as well.
    const QList<float>& pitch = PatternOf(*work, 0)->GetCurve(0);
    for (int i = 0; i < pitch.size(); ++i) {
        EXPECT_EQ(pitch[i], i == c.expected_index ? 58.5f : -1.0f) << "tick " << i;
    }
}

// (80, 58.5) and (180, -1) in 4/4; one bar is 1440 ticks in 6/8 and 360 in 3/16.
INSTANTIATE_TEST_SUITE_P(Signatures, LegacyPitchLineTest,
                         ::testing::Values(PitchLineCase{{0, 4, 4}, 2000, 80}, PitchLineCase{{0, 6, 8}, 1540, 100},
                                           PitchLineCase{{0, 3, 16}, 400, 40}));

TEST_F(LegacyProjectImportTest, PatternLengthsFollowRunningEndMaximum) {
    LegacyTrackSpec audio;
    audio.kind = LegacyTrackSpec::Kind::kAudio;
    LegacyTrackSpec null_track;
    null_track.kind = LegacyTrackSpec::Kind::kNull;
    LegacyProjectSpec spec;
    // The order of the tracks matters, since the largest end seen so far is carried from track to
    // track: 0 for the empty track, then 2000 + 1000 = 3000, then still 3000 although the last
    // track ends at 2000. With the last singing track moved ahead of the second, its length would
    // be 2000.
    spec.tracks = {
        SingingTrack({}),
        SingingTrack({{0, 480, 60, QStringLiteral("啦")}, {2000, 1000, 60, QStringLiteral("啦"), 1}}),
        audio,
        null_track,
        SingingTrack({{1000, 1000, 60, QStringLiteral("啦")}}),
    };
    const auto work = Import(spec);
    ASSERT_NE(work, nullptr);
    ASSERT_EQ(work->GetTrackCount(), 3);  // the audio track and the null entry are left out
    EXPECT_EQ(PatternOf(*work, 0)->real_dur(), 0);
    EXPECT_EQ(PatternOf(*work, 1)->real_dur(), 3000);  // the skipped last note still counts
    EXPECT_EQ(PatternOf(*work, 1)->GetNoteCount(), 1);
    EXPECT_EQ(PatternOf(*work, 2)->real_dur(), 3000);  // ends at 2000, never shrinks
    EXPECT_EQ(work->duration(), 3480);
}

// Every refused file reports a code; the old import left the caller's error untouched, so a
// caller that had 0 in it took the null work for a success.
TEST_F(LegacyProjectImportTest, RefusedFilesReportCode) {
    // Starts from a small valid project and applies one change, so a refusal can be traced to that
    // change. The single track and note are there for changes that index `tracks[0].notes[0]`.
    const auto with = [](const std::function<void(LegacyProjectSpec&)>& change) {
        LegacyProjectSpec spec;
        spec.tracks = {SingingTrack({{0, 480, 72, QStringLiteral("中")}})};
        change(spec);
        return WriteLegacyProject(spec);
    };
    const QByteArray good = with([](LegacyProjectSpec&) {});
    struct Case {
        const char* name;
        QByteArray bytes;
        int32_t code;
    };
    // Code 7 is expected for a tempo that is too low, where 2999 means 29.99 BPM, and code 5 for
    // the rest. Several numbers are picked to leave 32 bits when computed with: the note ends at
    // 0x7FFFFF00 + 0x400, past the largest qint32, the smallest key cannot be lowered by 12, and a
    // bar of 0x7FFFFFFF whole notes has far more ticks than an int holds.
    const Case cases[] = {
        {"magic in lower case", with([](LegacyProjectSpec& s) { s.magic = "zrlp"; }), 5},
        {"magic with more letters", with([](LegacyProjectSpec& s) { s.magic = "ZRLP3"; }), 5},
        {"empty file", QByteArray(), 5},
        {"strings only", good.left(11), 5},
        {"model cut short", good.left(good.size() - 20), 5},
        {"no time signature", with([](LegacyProjectSpec& s) { s.beats.clear(); }), 5},
        {"denominator 0", with([](LegacyProjectSpec& s) { s.beats = {{0, 4, 0}}; }), 5},
        {"numerator 0", with([](LegacyProjectSpec& s) { s.beats = {{0, 0, 4}}; }), 5},
        {"later numerator negative", with([](LegacyProjectSpec& s) { s.beats = {{0, 4, 4}, {2, -3, 4}}; }), 5},
        {"signature far beyond any song", with([](LegacyProjectSpec& s) { s.beats = {{0, 4, 4}, {0x40000000, 4, 4}}; }),
         5},
        {"bar too long for the work", with([](LegacyProjectSpec& s) { s.beats = {{0, 0x7FFFFFFF, 1}}; }), 5},
        {"no tempo", with([](LegacyProjectSpec& s) { s.tempos.clear(); }), 5},
        {"negative tempo position", with([](LegacyProjectSpec& s) { s.tempos = {{0, 12000}, {-1, 12000}}; }), 5},
        {"tempo below 30", with([](LegacyProjectSpec& s) { s.tempos = {{0, 2999}}; }), 7},
        {"tempo of 0", with([](LegacyProjectSpec& s) { s.tempos = {{0, 0}}; }), 7},
        {"note far beyond any song",
         with([](LegacyProjectSpec& s) { s.tracks[0].notes = {{0x7FFFFF00, 0x400, 60, "a"}}; }), 5},
        {"key at the bottom of 32 bits",
         with([](LegacyProjectSpec& s) { s.tracks[0].notes[0].key = std::numeric_limits<qint32>::min(); }), 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImportBytes(c.bytes), nullptr) << c.name;
        EXPECT_EQ(error.code(), c.code) << c.name;
    }
    // The unchanged bytes must still import. Otherwise the cases above could be refused for a
    // reason they all share.
    EXPECT_NE(ImportBytes(good), nullptr);
    EXPECT_EQ(error.code(), 0);
}

TEST_F(LegacyProjectImportTest, LoadsFileAndReportsUnopenableOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Starts at a code that neither load expects, so both the 2 and the later 0 must have been
    // written by the loader.
    WorksParseError file_error(WorksParseError::kUnknown);
    EXPECT_EQ(ProjectFileManager().LoadLegacyProjectFile(dir.filePath("missing.zrlp"), &file_error), nullptr);
    EXPECT_EQ(file_error.code(), 2);

    LegacyProjectSpec spec;
    spec.tracks = {SingingTrack({{0, 480, 72, QStringLiteral("中")}})};
    QFile file(dir.filePath("old.zrlp"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(WriteLegacyProject(spec));
    // Closing flushes QFile's buffer. Without it the loader, which opens the file by name, could
    // read a short file.
    file.close();
    const auto work = ProjectFileManager().LoadLegacyProjectFile(file.fileName(), &file_error);
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(file_error.code(), 0);
    EXPECT_EQ(work->GetTrackCount(), 1);
    // The error pointer is optional: a null one must not stop the load.
    EXPECT_EQ(ProjectFileManager().LoadLegacyProjectFile(file.fileName(), nullptr)->GetTrackCount(), 1);
    // Opening by name takes the same road.
    ASSERT_NE(ProjectFileManager().OpenProject(file.fileName(), &file_error), nullptr);
    EXPECT_EQ(file_error.code(), 0);
}

// A project that uses every part of the model, as the seed of the mutation tests.
LegacyProjectSpec FullProject() {
    // Brings together a plain note, a slur, a lyric with a Latin letter and a skipped note with a
    // null lyric, so that mutations reach each of those paths.
    LegacyTrackSpec lead = SingingTrack({{0, 480, 72, QStringLiteral("中")}, {480, 480, 70, QStringLiteral("-")},
                                         {960, 960, 74, QStringLiteral("国a")}, {1920, 480, 40, QString(), 1}});
    // In 4/4 a bar is 1920 ticks, so these points cover three outcomes: 1900 lies before the end
    // of the first bar, 2000 moves to 80, and 2100 moves to 180 with a value below the scale.
    lead.pitch_line = QList<LegacyPointSpec>{{1900, 7000}, {2000, 7100}, {2100, 500}};
    LegacyTrackSpec audio;
    audio.kind = LegacyTrackSpec::Kind::kAudio;
    LegacyProjectSpec spec;
    spec.tempos = {{0, 12000}, {1920, 9050}};
    spec.beats = {{0, 4, 4}, {2, 3, 8}};
    spec.tracks = {lead, audio, SingingTrack({{100, 200, 65, QStringLiteral("好")}})};
    return spec;
}

// Every 32-bit number of a project spec, for the value mutations.
std::vector<qint32*> NumbersOf(LegacyProjectSpec& spec) {
    // The pointers lead into the lists of `spec` itself. They hold only while `spec` lives and its
    // lists are neither resized nor reassigned, so collect them once the spec has its final shape.
    std::vector<qint32*> numbers;
    for (auto& tempo : spec.tempos) {
        numbers.insert(numbers.end(), {&tempo[0], &tempo[1]});
    }
    for (auto& beat : spec.beats) {
        numbers.insert(numbers.end(), {&beat[0], &beat[1], &beat[2]});
    }
    for (LegacyTrackSpec& track : spec.tracks) {
        for (LegacyNoteSpec& note : track.notes) {
            numbers.insert(numbers.end(), {&note.start, &note.length, &note.key, &note.skip});
        }
        // The pitch line is optional, and a track without one adds no numbers from it.
        if (track.pitch_line) {
            for (LegacyPointSpec& point : *track.pitch_line) {
                numbers.insert(numbers.end(), {&point.tick, &point.value});
            }
        }
    }
    return numbers;
}

// Every import gives a work with code 0 or null with a non-zero code, with no sanitizer report.
void ExpectLegacyConsistent(const std::shared_ptr<Work>& work, const WorksParseError& error, int* imported) {
    if (work != nullptr) {
        // The count lets the caller check that some rounds did import. Without it, an importer
        // that refused everything would pass.
        ++*imported;
        EXPECT_EQ(error.code(), 0);
    } else {
        EXPECT_NE(error.code(), 0);
    }
}

// Random byte edits of the serialised project. Fixed seed.
TEST_F(LegacyProjectImportTest, MutatedFilesNeverCrash) {
    const QByteArray seed = WriteLegacyProject(FullProject());
    std::mt19937 random(77);
    int imported = 0;
    for (int round = 0; round < 3000; ++round) {
        // Each round edits a fresh copy of the seed, so damage does not pile up. The generator
        // runs on across rounds, which makes the rounds differ while the whole sequence stays
        // repeatable.
        QByteArray bytes = seed;
        testing::MutateBytes(bytes, random, 3);
        // `error` is passed by reference and read inside the helper, after the import has filled
        // it. Passed by value, it could be copied before the import ran, because the order in
        // which arguments are evaluated is not fixed.
        ExpectLegacyConsistent(ImportBytes(bytes), error, &imported);
    }
    EXPECT_GT(imported, 0);  // some mutations only change values, and those still import
}

// Well-formed streams whose numbers take edge values: zero and negative signatures, tempos and
// lengths, positions at the ends of 32 bits. Byte mutations rarely hit these exactly.
TEST_F(LegacyProjectImportTest, EdgeValuesNeverCrash) {
    const qint32 edges[] = {0, 1, -1, 12, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(),
                            1 << 24, (1 << 24) + 1, 1 << 30, -(1 << 30)};
    std::mt19937 random(5);
    int imported = 0;
    for (int round = 0; round < 2000; ++round) {
        // The spec is rebuilt and its numbers collected again in each round, since the pointers
        // belong to that round's spec.
        LegacyProjectSpec spec = FullProject();
        std::vector<qint32*> numbers = NumbersOf(spec);
        // One to three edits. The same number may be drawn twice, and then the later value stands.
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits; ++e) {
            // About one edit in four writes an arbitrary 32-bit value and the others take one from
            // `edges`. The modulo needs a non-empty list, which the tempos and signatures of
            // FullProject ensure.
            qint32* number = numbers[random() % numbers.size()];
            *number = random() % 4 == 0 ? static_cast<qint32>(random()) : edges[random() % std::size(edges)];
        }
        ExpectLegacyConsistent(Import(spec), error, &imported);
    }
    EXPECT_GT(imported, 0);
}

}  // namespace
}  // namespace zerlin
