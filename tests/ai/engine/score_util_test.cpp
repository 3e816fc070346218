/*
 * Checks how QuantifyScore turns the notes of a pattern into a score of syllables and rests, with
 * head fields and sampled curves, and how MakeQuantifiedNote converts a single note. The fixture
 * holds a work and a pattern; a test may replace either, then adds notes in time order and calls
 * Quantify. Most results are read as a list of durations in which rests are negative. Times are in
 * seconds from the start of the pattern, not of the work.
 */
#include "ai/engine/score_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "ai/engine/score_test_support.h"
#include "works/bean/curve_container.h"
#include "works/bean/log_capture.h"

namespace zerlin {
namespace {

using test::AddNote;
using test::MakeMillisecondWork;

// The tempo map works in single precision: a millisecond tick is exact to about 1e-7 s.
constexpr double kTolerance = 1e-5;

// A pattern two seconds into a work whose ticks are milliseconds, so note times read as seconds.
class QuantifyScoreTest : public ::testing::Test {
protected:
    // Reads the members at the time of the call, so a test must replace the work or pattern and
    // add its notes first.
    std::shared_ptr<QuantifiedScore> Quantify() { return QuantifyScore(work_, pattern_); }

    // Durations of the score's syllables, rests negative so a table can tell them apart.
    static std::vector<double> SignedDurations(const QuantifiedScore& score) {
        std::vector<double> durations;
        for (const auto& syllable : score.syllables) {
            // The sign carries the kind: {0.5, -0.2, 0.5} is a syllable, a rest of 0.2 s and a
            // syllable.
            durations.push_back(syllable->IsRest() ? -syllable->Duration() : syllable->Duration());
        }
        return durations;
    }

    static void ExpectDurations(const QuantifiedScore& score, const std::vector<double>& expected) {
        const std::vector<double> actual = SignedDurations(score);
        // A wrong count leaves this helper before the loop could index past the shorter list; the
        // calling test still goes on.
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(actual[i], expected[i], kTolerance) << "syllable " << i;
        }
    }

    std::shared_ptr<Work> work_ = MakeMillisecondWork();
    // Starts at tick 2000 of the work, so a note added at 1.0 s sounds 3 s into the work but is
    // still 1.0 s here.
    std::shared_ptr<SingPattern> pattern_ = std::make_shared<SingPattern>(2000, 30000);
};

// Two notes, the first at 1.0 s and the second, 0.5 s long, `gap` seconds after the first ends.
struct GapCase {
    const char* name;
    double first_length;
    double gap;
    std::vector<double> durations;  // rests negative
};

// GoogleTest finds this by argument lookup and prints the case's name; without it a failure would
// show the struct's raw bytes.
void PrintTo(const GapCase& c, std::ostream* out) { *out << c.name; }

class QuantifyGapTest : public QuantifyScoreTest, public ::testing::WithParamInterface<GapCase> {};

TEST_P(QuantifyGapTest, AbsorbsShortGapsAndMakesRestsOfLongOnes) {
    const GapCase& c = GetParam();
    AddNote(*pattern_, 1.0, c.first_length);
    AddNote(*pattern_, 1.0 + c.first_length + c.gap, 0.5);
    const auto score = Quantify();
    ASSERT_NE(score, nullptr);
    ExpectDurations(*score, c.durations);
    // The lead is the first note's start within the pattern; the pattern's own 2 s are not in it.
    EXPECT_NEAR(score->lead, 1.0, kTolerance);
}

// The gap alone does not decide. A gap of 0.2 s is a rest even after a note of 0.15 s, but 0.15 s
// after a note of 0.1 s puts the onsets 0.25 s apart, and the first syllable takes it all: 0.1 +
// 0.15 = 0.25.
INSTANTIATE_TEST_SUITE_P(
    Gaps, QuantifyGapTest,
    ::testing::Values(GapCase{"ShortGapAbsorbed", 0.5, 0.1, {0.6, 0.5}},
                      GapCase{"LongGapIsRest", 0.5, 0.2, {0.5, -0.2, 0.5}},
                      GapCase{"ShortNoteLongGapIsRest", 0.15, 0.2, {0.15, -0.2, 0.5}},
                      GapCase{"OnsetsTooCloseForRest", 0.1, 0.15, {0.25, 0.5}},
                      GapCase{"NoGap", 0.5, 0.0, {0.5, 0.5}}),
    [](const auto& info) { return std::string(info.param.name); });

// Both end notes last 0.04 s, so their place decides: the first stays as a syllable of 0.04 s, the
// last goes without leaving a rest.
TEST_F(QuantifyScoreTest, DropsALastNoteTooShortToSingButKeepsAShortFirstOne) {
    AddNote(*pattern_, 1.0, 0.04, QStringLiteral("a"));
    AddNote(*pattern_, 1.04, 0.5, QStringLiteral("b"));
    AddNote(*pattern_, 1.54, 0.04, QStringLiteral("c"));
    const auto score = Quantify();
    ASSERT_NE(score, nullptr);
    ExpectDurations(*score, {0.04, 0.5});
    EXPECT_EQ(score->syllables[1]->notes.first()->lyric, QStringLiteral("b"));
}

// A lone note is also the last one, so the rule for short last notes leaves nothing.
TEST_F(QuantifyScoreTest, AScoreWhoseOnlyNoteIsTooShortIsNull) {
    AddNote(*pattern_, 1.0, 0.04);
    EXPECT_EQ(Quantify(), nullptr);
}

// Callers must tell two results apart: null, as for a single note too short, and this score with
// no syllables and null curves.
TEST_F(QuantifyScoreTest, NotesOutsideThePlayRangeGiveAnEmptyScoreNotNull) {
    pattern_ = std::make_shared<SingPattern>(QString(), 2000, 30000, 5000, 2000);
    AddNote(*pattern_, 1.0, 0.5);
    AddNote(*pattern_, 8.0, 0.5);
    // Must exist before Quantify runs to catch its message.
    test::LogCapture log;
    const auto score = Quantify();
    ASSERT_NE(score, nullptr);
    EXPECT_TRUE(log.Contains(google::GLOG_INFO, "Quantified score is empty"));
    EXPECT_TRUE(score->syllables.isEmpty());
    EXPECT_EQ(score->curves, nullptr);
}

TEST_F(QuantifyScoreTest, StopsAtTheFirstNoteThatStartsAfterThePlayRange) {
    pattern_ = std::make_shared<SingPattern>(QString(), 2000, 30000, 0, 1500);
    AddNote(*pattern_, 1.0, 0.5);   // ends exactly where the play range does
    AddNote(*pattern_, 1.5, 0.5);   // starts at its end: still taken
    AddNote(*pattern_, 2.0, 0.5);   // starts after it
    // The end is inclusive for a note's start: 1.5 s is taken and 2.0 s is not.
    ExpectDurations(*Quantify(), {0.5, 0.5});
}

TEST_F(QuantifyScoreTest, PassesOverNotesThatCannotFollow) {
    AddNote(*pattern_, 1.0, 0.5);
    AddNote(*pattern_, 1.2, 0.5, QStringLiteral("overlap"));
    AddNote(*pattern_, 1.5, 0.0, QStringLiteral("empty"));
    AddNote(*pattern_, 1.5, 0.5, QStringLiteral("invalid")).set_state(Note::kStateOverlap);
    AddNote(*pattern_, 1.5, 0.5, QString());  // no text
    AddNote(*pattern_, 2.0, 0.5, QStringLiteral("b"));
    const auto score = Quantify();
    ASSERT_NE(score, nullptr);
    ExpectDurations(*score, {0.5, -0.5, 0.5});
    EXPECT_EQ(score->syllables[2]->notes.first()->lyric, QStringLiteral("b"));
}

TEST_F(QuantifyScoreTest, SlurNotesJoinTheSyllableBeforeThem) {
    AddNote(*pattern_, 1.0, 0.5, QStringLiteral("a"));
    AddNote(*pattern_, 1.5, 0.3, QStringLiteral("-"));
    AddNote(*pattern_, 1.9, 0.2, QStringLiteral("-"));   // the gap before a slur is absorbed
    AddNote(*pattern_, 2.5, 0.5, QStringLiteral("b"));
    const auto score = Quantify();
    ASSERT_NE(score, nullptr);
    // The syllable runs from 1.0 s to the last slur's end at 2.1 s, including the 0.1 s gap; the
    // 0.4 s before "b" is a rest.
    ExpectDurations(*score, {1.1, -0.4, 0.5});
    EXPECT_EQ(score->syllables[0]->notes.size(), 3);
}

struct ConsonantCase {
    const char* name;
    double previous_length;  // 0: no note before
    double consonant;        // user consonant length, seconds of ticks
    double expected;
};

void PrintTo(const ConsonantCase& c, std::ostream* out) { *out << c.name; }

class QuantifyConsonantTest : public QuantifyScoreTest, public ::testing::WithParamInterface<ConsonantCase> {};

// The consonant sounds ahead of its note, so the event before limits it as well as the fixed cap.
TEST_P(QuantifyConsonantTest, CapsTheUserConsonant) {
    const ConsonantCase& c = GetParam();
    double start = 1.0;
    if (c.previous_length > 0) {
        AddNote(*pattern_, start, c.previous_length);
        start += c.previous_length;
    }
    Note& note = AddNote(*pattern_, start, 0.5, QStringLiteral("b"));
    note.set_user_consonant_len(test::Ms(c.consonant));
    // Set in all the cases, so the one with no user length shows that 0.5 s never stands in for
    // it.
    note.set_consonant_len(test::Ms(0.5));  // the computed length does not count
    const auto score = Quantify();
    ASSERT_NE(score, nullptr);
    EXPECT_NEAR(score->syllables.last()->Consonant(), c.expected, kTolerance);
}

// The event before gives up its length less 45 ms: 0.3 s allows 0.255 s. With 0.04 s the
// difference would be -0.005 s, so the result stops at 0.
INSTANTIATE_TEST_SUITE_P(
    Consonants, QuantifyConsonantTest,
    ::testing::Values(ConsonantCase{"CappedAt755Ms", 0, 0.9, 0.755}, ConsonantCase{"UnderTheCap", 0, 0.2, 0.2},
                      ConsonantCase{"LimitedByTheEventBefore", 0.3, 0.9, 0.255},
                      ConsonantCase{"NeverNegative", 0.04, 0.2, 0.0}, ConsonantCase{"ComputedOnlyIsNone", 0, 0.0, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike the consonant, the breath does use the computed length when the user set none; a user
// length replaces it, so 0.4 s wins over 0.3 s.
TEST_F(QuantifyScoreTest, BreathIsTheSpLengthInSeconds) {
    AddNote(*pattern_, 1.0, 0.5).set_sp_len(test::Ms(0.35));
    Note& second = AddNote(*pattern_, 2.0, 0.5, QStringLiteral("b"));
    second.set_sp_len(test::Ms(0.3));
    second.set_user_sp_len(test::Ms(0.4));
    const auto score = Quantify();
    ASSERT_NE(score, nullptr);
    EXPECT_NEAR(score->syllables.first()->Breath(), 0.35, kTolerance);
    EXPECT_NEAR(score->syllables.last()->Breath(), 0.4, kTolerance);
}

TEST_F(QuantifyScoreTest, CutsAHeldNoteAt6100MsAndRestsForWhatIsLeft) {
    AddNote(*pattern_, 1.0, 7.0);
    AddNote(*pattern_, 8.0, 0.5, QStringLiteral("b"));
    // 6.1 s are sung from 1.0 s to 7.1 s; the 0.9 s up to the next note at 8.0 s become a rest.
    ExpectDurations(*Quantify(), {6.1, -0.9, 0.5});
}

TEST_F(QuantifyScoreTest, AShortCutOffJoinsTheNextSyllable) {
    AddNote(*pattern_, 1.0, 6.13);
    AddNote(*pattern_, 7.13, 0.5, QStringLiteral("b"));
    // The 0.03 s left over is too short for a rest, so "b" starts early and lasts 0.03 + 0.5 =
    // 0.53 s.
    ExpectDurations(*Quantify(), {6.1, 0.53});
}

TEST_F(QuantifyScoreTest, ACutOffBeforeARestLengthensTheRest) {
    AddNote(*pattern_, 1.0, 7.0);
    AddNote(*pattern_, 8.5, 0.5, QStringLiteral("b"));
    // The 0.9 s cut off and the 0.5 s gap make one rest of 1.4 s, not two in a row.
    ExpectDurations(*Quantify(), {6.1, -1.4, 0.5});
}

// The limit is on the whole syllable. The opening note uses 4.0 s of 6.1 s, the first slur is cut
// to the 2.1 s left, and the second is dropped; the rest runs from 7.1 s to 8.5 s.
TEST_F(QuantifyScoreTest, ACutSyllableDropsTheSlursPastTheLimit) {
    AddNote(*pattern_, 1.0, 4.0);
    AddNote(*pattern_, 5.0, 3.0, QStringLiteral("-"));
    AddNote(*pattern_, 8.0, 0.5, QStringLiteral("-"));
    AddNote(*pattern_, 8.5, 0.5, QStringLiteral("b"));
    const auto score = Quantify();
    ExpectDurations(*score, {6.1, -1.4, 0.5});
    ASSERT_EQ(score->syllables.first()->notes.size(), 2);
    EXPECT_NEAR(score->syllables.first()->notes[1]->duration, 2.1, kTolerance);
}

TEST_F(QuantifyScoreTest, FillsTheHeadFromThePattern) {
    pattern_->set_rap_type(2);
    AddNote(*pattern_, 1.0, 0.5);
    const auto score = Quantify();
    ASSERT_NE(score, nullptr);
    // The same position twice: seconds here, ticks in real_pos.
    EXPECT_NEAR(score->real_start_time, 2.0, kTolerance);
    EXPECT_EQ(score->real_pos, 2000);
    EXPECT_EQ(score->real_dur, 30000);
    EXPECT_TRUE(score->is_rap);
    EXPECT_FALSE(score->use_note_pitch);
    EXPECT_EQ(score->pattern_id, pattern_->pattern_id());
    EXPECT_TRUE(score->power_model_id.empty());
}

// A rap_type of -1 is no rap, and "-" as key is a work without one.
struct RapKeyCase {
    const char* name;
    int rap_type;
    const char* key;
    int expected_key;
    bool use_note_pitch;
};

void PrintTo(const RapKeyCase& c, std::ostream* out) { *out << c.name; }

class QuantifyRapKeyTest : public QuantifyScoreTest, public ::testing::WithParamInterface<RapKeyCase> {};

TEST_P(QuantifyRapKeyTest, SingsTheTonicOnlyInRapModeOneWithAKey) {
    const RapKeyCase& c = GetParam();
    work_ = MakeMillisecondWork(QString::fromUtf8(c.key));
    pattern_->set_rap_type(c.rap_type);
    // Key 64 and tonic 48 differ, so the result shows which of them was taken.
    AddNote(*pattern_, 1.0, 0.5, QStringLiteral("a"), 64).set_tonic(48);
    const auto score = Quantify();
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(score->syllables.first()->notes.first()->key, c.expected_key);
    EXPECT_EQ(score->use_note_pitch, c.use_note_pitch);
    EXPECT_EQ(score->is_rap, c.rap_type != -1);
}

// Mode 1 without a key falls back to the note's key and also clears use_note_pitch; mode 3 sets
// the flag but keeps the note's key.
INSTANTIATE_TEST_SUITE_P(
    RapKeys, QuantifyRapKeyTest,
    ::testing::Values(RapKeyCase{"RapOneWithKey", 1, "C大调", 48, true},
                      RapKeyCase{"RapOneWithoutKey", 1, "-", 64, false},
                      RapKeyCase{"RapThree", 3, "C大调", 64, true}, RapKeyCase{"RapTwo", 2, "C大调", 64, false},
                      RapKeyCase{"NotRap", -1, "C大调", 64, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QuantifyScoreTest, RapSyllablesCarryTheirSpans) {
    pattern_->set_rap_type(1);
    AddNote(*pattern_, 1.0, 0.5);
    AddNote(*pattern_, 1.5, 0.25, QStringLiteral("-"));
    AddNote(*pattern_, 2.0, 0.5, QStringLiteral("b"));
    const auto score = Quantify();
    ASSERT_EQ(score->syllables.size(), 3);
    const QuantifiedNote& first = *score->syllables[0]->notes.first();
    EXPECT_FLOAT_EQ(first.rap_start, 1.0F);
    // The span covers the whole syllable, slur included: 1.0 + 0.5 + 0.25 = 1.75, where the rest
    // then begins.
    EXPECT_FLOAT_EQ(first.rap_end, 1.75F);
    EXPECT_FLOAT_EQ(score->syllables[1]->notes.first()->rap_start, 1.75F);
    EXPECT_FLOAT_EQ(score->syllables[2]->notes.first()->rap_start, 2.0F);
    EXPECT_FLOAT_EQ(score->syllables[2]->notes.first()->rap_end, 2.5F);
    EXPECT_FLOAT_EQ(score->syllables[0]->notes[1]->rap_start, 0.0F);  // only the opening note
}

// Frame i is at 0.2 s + i * 5 ms, so the note at 1.0 s falls on frame 160. Ticks 1000 to 1099 fill
// frames 160 to 179, and the frames beside them read -1, no value.
TEST_F(QuantifyScoreTest, SamplesCurvesEvery5MsFrom800MsBeforeTheFirstNote) {
    AddNote(*pattern_, 1.0, 0.5);
    QList<float>& pitch = pattern_->GetCurve(CurveContainer::kPitchCurve);
    for (int tick = 1000; tick < 1100; ++tick) {
        // Key 57.5 gives the 220 Hz of key 57: the fraction is dropped before the conversion.
        pitch[tick] = 57.5F;  // 220 Hz
    }
    pattern_->GetCurve(CurveContainer::kEnergyCurve)[1000] = 1.5F;
    const auto score = Quantify();
    ASSERT_NE(score, nullptr);
    ASSERT_NE(score->curves, nullptr);
    // From 0.2 s to 1.5 + 0.3 s.
    EXPECT_EQ(score->curves->GetLength(), static_cast<int>(1.6 / 0.005) + 1);
    const QList<float> hz = score->GetCurve(CurveContainer::kPitchCurve);
    EXPECT_FLOAT_EQ(hz[159], -1.0F);
    EXPECT_FLOAT_EQ(hz[160], 220.0F);
    EXPECT_FLOAT_EQ(hz[179], 220.0F);
    EXPECT_FLOAT_EQ(hz[180], -1.0F);
    EXPECT_FLOAT_EQ(score->GetCurve(CurveContainer::kEnergyCurve)[160], -1.0F);
}

struct ControlPitchCase {
    float midi;
    float hz;
};

// A control pitch of -1 means unset and must pass through unconverted. Key 69.9 gives 440 Hz like
// 69, so the fraction is cut, not rounded. The note's key of 120 comes back as kMaxKey.
TEST(MakeQuantifiedNoteTest, ConvertsControlPitchesAndClampsTheKey) {
    for (const ControlPitchCase c : {ControlPitchCase{-1.0F, -1.0F}, ControlPitchCase{69.0F, 440.0F},
                                     ControlPitchCase{69.9F, 440.0F}, ControlPitchCase{81.0F, 880.0F}}) {
        Note note(0, 100, 120);
        note.set_left_pitch(c.midi);
        note.set_right_pitch(c.midi);
        note.set_tone(3);
        const auto quantified = MakeQuantifiedNote(note, 0.5, 0.1, 0.2, KeySource::kKey);
        EXPECT_FLOAT_EQ(quantified->left_pitch, c.hz) << c.midi;
        EXPECT_FLOAT_EQ(quantified->right_pitch, c.hz) << c.midi;
        EXPECT_EQ(quantified->key, QuantifiedNote::kMaxKey);
        EXPECT_EQ(quantified->tone, 3);
        // The result points at the source note itself, not at a copy.
        EXPECT_EQ(quantified->note, &note);
    }
}

}  // namespace
}  // namespace zerlin
