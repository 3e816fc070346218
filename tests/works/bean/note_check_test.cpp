/*
 * Tests what a work computes for the notes of its singing patterns: a validity state, the tonic of
 * the key in force, and the length of an automatic breath before a note. A small helper builds a
 * work with one track and one pattern, and most tests run one computation on it and compare one
 * value per note in list order. Positions and lengths are in ticks, 480 to a beat, so tempo
 * decides how many seconds they last. Breaths build on the states, so those tests run the state
 * check first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/tone.h"
#include "works/bean/work.h"

namespace zerlin {
namespace {

// The start counts from the pattern's real_pos, not from the start of the work.
struct NoteSpec {
    int start;
    int width;
    int key = 60;
};

// One singing track holding one pattern, in 4/4 at a chosen tempo.
class SungWork {
public:
    // The pattern is 20 * 1920 = 38400 ticks long, twenty bars of 4/4, whatever part of it is
    // played; play_pos and play_dur choose that part.
    SungWork(float bpm, int real_pos, int play_pos, int play_dur, const std::vector<NoteSpec>& notes)
        : pattern(std::make_shared<SingPattern>(QString(), real_pos, 20 * 1920, play_pos, play_dur)) {
        work.AddTempo(0, bpm);
        work.AddBeat(0, 4, 4);
        work.set_duration(115200);
        track->AddPattern(pattern);
        work.AddTrack(track);
        for (const NoteSpec& spec : notes) {
            pattern->AddNote(std::make_shared<Note>(spec.start, spec.width, spec.key));
        }
    }

    // One value of every note, in list order.
    std::vector<int> NoteValues(int (Note::*value)() const) {
        std::vector<int> values;
        for (int i = 0; i < pattern->GetNoteCount(); ++i) {
            // The unary * binds tighter than .*, so the note is dereferenced first and the getter
            // is then called on it. The outer parentheses are needed because a call would
            // otherwise bind before .*.
            values.push_back((*pattern->GetNote(i).*value)());
        }
        return values;
    }

    Work work;
    std::shared_ptr<SingTrack> track = std::make_shared<SingTrack>("#8E9CB6", "singer");
    std::shared_ptr<SingPattern> pattern;
};

// ==== Check states

struct CheckCase {
    const char* name;
    float bpm;
    int real_pos;
    int play_pos;  // from real_pos
    int play_dur;
    std::vector<NoteSpec> notes;
    // In these cases 5 marks a note that passes, 0 a duration out of limits, 1 a note not wholly
    // inside the played range, 2 an overlap and 3 a key outside 24 to 95. Overlap wins over a bad
    // key, and a bad key wins over the range.
    std::vector<int> states;
};

void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

class CheckPatternNotesTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckPatternNotesTest, SetsEveryNotesState) {
    const CheckCase& c = GetParam();
    SungWork sung(c.bpm, c.real_pos, c.play_pos, c.play_dur, c.notes);
    // Overlap is more than a comparison of neighbours: notes at 100 to 200 and 500 to 600 do not
    // meet, but both lie within the one at 0 to 960, so all three get state 2.
    sung.work.CheckPatternNotes(sung.pattern);
    EXPECT_EQ(sung.NoteValues(&Note::state), c.states);
}

// At 100 BPM a second is exactly 800 ticks: from tick 0, 48 ticks last 0.06 s; from 0.25 s on,
// 4800 ticks last 6.0 s, both exactly.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckPatternNotesTest,
    ::testing::Values(
        CheckCase{"ChainOfOverlaps", 120.0f, 1920, 0, 9600, {{0, 960}, {100, 100}, {500, 100}}, {2, 2, 2}},
        CheckCase{"OverlapBeatsBadKey", 120.0f, 1920, 0, 9600, {{0, 480}, {240, 480, 20}}, {2, 2}},
        CheckCase{"TouchingNotesDoNotOverlap", 120.0f, 1920, 0, 9600, {{0, 480}, {480, 480}}, {5, 5}},
        CheckCase{"KeyRangeIsInclusive", 120.0f, 1920, 0, 9600,
                  {{0, 480, 24}, {480, 480, 95}, {960, 480, 23}, {1440, 480, 96}}, {5, 5, 3, 3}},
        CheckCase{"BadKeyBeatsPlayRange", 120.0f, 1920, 960, 960, {{0, 480, 23}, {2400, 480, 96}}, {3, 3}},
        CheckCase{"OutsideThePlayedRange", 120.0f, 1920, 960, 960,
                  {{480, 480}, {960, 480}, {1440, 960}}, {1, 5, 1}},
        CheckCase{"DurationLimitsAreInclusive", 100.0f, 0, 0, 96000,
                  {{0, 48}, {100, 47}, {200, 4800}, {5000, 4801}}, {5, 0, 5, 0}}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

TEST(CheckPatternNotesTest, DurationFollowsATempoChange) {
    // At 120 BPM 58 ticks last about 0.0604 s, just above the 0.06 s minimum. The faster tempo
    // below takes them under it, while the 960-tick note still lasts about 0.83 s and keeps its 5.
    SungWork sung(120.0f, 0, 0, 9600, {{0, 960}, {960, 58}});
    ASSERT_EQ(sung.work.GetTempo(0)->ticks_per_second(), 960.0);
    sung.work.CheckAllPatternNotes();
    EXPECT_EQ(sung.NoteValues(&Note::state), (std::vector<int>{5, 5}));
    sung.work.ModifyTempo(0, 145.0f);  // 1160 ticks a second: 58 ticks now last 0.05 s
    sung.work.CheckAllPatternNotes();
    EXPECT_EQ(sung.NoteValues(&Note::state), (std::vector<int>{5, 0}));
}

// ==== Tonics

TEST(KeyNameToTonicTest, TonicOfEveryKeyText) {
    const struct {
        const char* text;
        int tonic;
    } cases[] = {
        {"A小调", 57}, {"E大调", 59}, {"F大调", 60}, {"-", 60}, {"C♯大调", 60}, {"G大调", 55},
        {"A♭小调", 56}, {"B♭小调", 58}, {"D♭大调", 61}, {"D小调", 62}, {"E♭大调", 58}, {"F♯小调", 61},
        {"", 60}, {"a小调", 60}, {"Ab大调", 60},
    };
    // Text that is not recognised yields 60 rather than an error: an empty string, a lower-case
    // letter and an ASCII b in place of the flat sign all end there.
    for (const auto& c : cases) {
        EXPECT_EQ(KeyNameToTonic(QString::fromUtf8(c.text)), c.tonic) << c.text;
    }
}

class TonicTest : public ::testing::Test {
protected:
    // With 1920 ticks to a bar the notes start in bars 0, 4 and 5. The keys begin at bars 1 and 4,
    // so the last two notes both fall under the second key.
    TonicTest() : sung_(120.0f, 0, 0, 38400, {{0, 480}, {7680, 480}, {9600, 480}}) {
        sung_.work.AddTone(1, "A小调");
        sung_.work.AddTone(4, "E大调");
    }
    std::vector<int> Tonics() { return sung_.NoteValues(&Note::tonic); }
    SungWork sung_;
};

TEST_F(TonicTest, OnlyRapTracksAreUpdatedUnlessForced) {
    // The track is not a rap track and force is false, so the notes keep their initial -1.
    sung_.work.UpdatePatternTonics(sung_.pattern, false);
    EXPECT_EQ(Tonics(), (std::vector<int>{-1, -1, -1}));
    // Bar 0 has no key in force, so the first note keeps its tonic.
    sung_.work.UpdatePatternTonics(sung_.pattern, true);
    EXPECT_EQ(Tonics(), (std::vector<int>{-1, 59, 59}));

    // The 1 is an index into the list of keys, not a bar: it changes the key at bar 4, which is
    // why both later notes go from 59 to 60.
    sung_.work.ModifyTone(1, "C大调");
    sung_.track->set_is_rap_track(true);
    sung_.work.UpdateAllTonics();
    EXPECT_EQ(Tonics(), (std::vector<int>{-1, 60, 60}));
}

TEST_F(TonicTest, PatternOffTheWorkIsLeftAlone) {
    auto loose = std::make_shared<SingPattern>(0, 1920);
    // Tick 1920 is in bar 1, where a key is in force, and the track is made a rap track below.
    // Only the pattern's absence from the work is left to explain the unchanged tonic.
    loose->AddNote(std::make_shared<Note>(1920, 480, 60));
    sung_.track->set_is_rap_track(true);
    sung_.work.UpdatePatternTonics(loose, false);
    EXPECT_EQ(loose->GetNote(0)->tonic(), -1);
}

// ==== Automatic breaths

struct BreathCase {
    const char* name;
    int real_pos;
    int play_pos;  // from real_pos
    std::vector<NoteSpec> notes;
    std::vector<int> sp_lens;
};

void PrintTo(const BreathCase& c, std::ostream* out) { *out << c.name; }

class ApplyAutoBreathTest : public ::testing::TestWithParam<BreathCase> {};

TEST_P(ApplyAutoBreathTest, BreathBeforeValidNotesAfterSilence) {
    const BreathCase& c = GetParam();
    SungWork sung(120.0f, c.real_pos, c.play_pos, 38400, c.notes);
    // Breaths go to valid notes only, so the states have to be set before ApplyAutoBreath runs.
    sung.work.CheckPatternNotes(sung.pattern);
    for (int i = 0; i < sung.pattern->GetNoteCount(); ++i) {
        sung.pattern->GetNote(i)->set_sp_len(999);  // stale values from an earlier run
    }
    // Silence runs from the end of the previous note, valid or not, or from the play start for the
    // first note. Below 288 ticks the breath is 0; from there it equals the silence, up to 768. A
    // note ending at 960 and one starting at 1260 give 300, while a silence of 1920 gives 768.
    sung.work.ApplyAutoBreath();
    EXPECT_EQ(sung.NoteValues(&Note::sp_len), c.sp_lens);
}

// At 120 BPM a second is 960 ticks: 0.3 s is 288 ticks and the 0.8 s cap 768.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyAutoBreathTest,
    ::testing::Values(
        BreathCase{"SilenceOfExactlyThreshold", 0, 0, {{288, 480}}, {288}},
        BreathCase{"SilenceJustBelowThreshold", 0, 0, {{287, 480}}, {0}},
        BreathCase{"BreathIsCapped", 0, 0, {{1920, 480}}, {768}},
        BreathCase{"FirstNoteAtThePlayStart", 1920, 960, {{960, 480}}, {0}},
        BreathCase{"PlayStartOneSecondBefore", 1920, 960, {{1920, 480}}, {768}},
        BreathCase{"BetweenNotes", 1920, 0, {{0, 480}, {480, 480}, {1260, 480}}, {0, 0, 300}},
        BreathCase{"InvalidNotesGetNone", 1920, 0, {{960, 480, 20}, {2400, 10}}, {0, 0}},
        BreathCase{"SilenceCountsFromAnInvalidNote", 1920, 0, {{0, 480, 20}, {960, 480}}, {0, 480}}),
    [](const ::testing::TestParamInfo<BreathCase>& info) { return info.param.name; });

TEST(ApplyAutoBreathTest, UserBreathLeavesTheComputedOneAtZero) {
    SungWork sung(120.0f, 0, 0, 9600, {{960, 480}});
    sung.work.CheckPatternNotes(sung.pattern);
    // The silence of 960 ticks would otherwise earn a breath of 768. With a user value set, the
    // computed length is 0 and GetSpLen returns the user's 100.
    sung.pattern->GetNote(0)->set_user_sp_len(100);
    sung.work.ApplyAutoBreath();
    EXPECT_EQ(sung.pattern->GetNote(0)->sp_len(), 0);
    EXPECT_EQ(sung.pattern->GetNote(0)->GetSpLen(), 100);
}

}  // namespace
}  // namespace zerlin
