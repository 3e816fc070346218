/*
 * Checks the two steps that turn a score into fragments for synthesis. BuildFragments cuts the
 * syllables into groups at long rests and long groups into windows, which may overlap and
 * cross-fade. SplitFragments then makes a feature from each fragment: opening silence, breaths,
 * phones, note frames and curves. It also writes back into the fragments, setting their head gap
 * and taking their curves, so the steps run in that order on fresh fragments. Scores come from
 * MakeScore, with times in seconds from the pattern's start and frames of 5 ms.
 */
#include "ai/engine/split_util.h"

#include <gflags/gflags.h>
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "ai/engine/frame_util.h"
#include "ai/engine/score_test_support.h"
#include "util/pinyin/pinyin.h"
#include "works/bean/curve_container.h"
#include "works/bean/log_capture.h"

namespace zerlin {
namespace {

using test::MakeScore;
using test::Rest;
using test::Sung;
using test::SyllableSpec;

// The scores are built in doubles without a tempo map, so this can be far tighter than a tolerance
// for times made from ticks.
constexpr double kSplitTolerance = 1e-9;

// Positions in the score of a fragment's syllables.
std::vector<int> Positions(const QuantifiedScore& score, const QuantifiedFragment& fragment) {
    std::vector<int> positions;
    for (const auto& syllable : fragment.syllables) {
        // Compares pointers, not contents: a syllable shared by two fragments gives the same
        // position in both, and one that is not from this score gives -1.
        positions.push_back(static_cast<int>(score.syllables.indexOf(syllable)));
    }
    return positions;
}

// Both ends are included: Range(12, 15) is 12, 13, 14, 15.
std::vector<int> Range(int first, int last) {
    std::vector<int> range;
    for (int i = first; i <= last; ++i) {
        range.push_back(i);
    }
    return range;
}

// ---- Building quantised fragments -----------------------------------------------------------

struct ExpectedFragment {
    // Seconds from the pattern's start, so the score's lead is part of it.
    double start;
    std::vector<int> positions;
    // Start and end of the fade; two zeros mean that this side does not fade.
    double fade_in[2] = {0, 0};
    double fade_out[2] = {0, 0};
};

struct BuildCase {
    const char* name;
    double lead;
    QList<SyllableSpec> syllables;
    std::vector<ExpectedFragment> fragments;
};

void PrintTo(const BuildCase& c, std::ostream* out) { *out << c.name; }

class BuildFragmentsTest : public ::testing::TestWithParam<BuildCase> {};

// Compares start, syllables and both fades of each fragment; the count is asserted first because
// the loop indexes by the expected list.
TEST_P(BuildFragmentsTest, CutsGroupsIntoWindows) {
    const BuildCase& c = GetParam();
    const auto score = MakeScore(c.lead, c.syllables);
    const auto fragments = QuantifiedScore::BuildFragments(score);
    ASSERT_EQ(fragments.size(), static_cast<qsizetype>(c.fragments.size()));
    for (size_t i = 0; i < c.fragments.size(); ++i) {
        const ExpectedFragment& expected = c.fragments[i];
        const QuantifiedFragment& fragment = *fragments[static_cast<qsizetype>(i)];
        EXPECT_NEAR(fragment.start, expected.start, kSplitTolerance) << "fragment " << i;
        EXPECT_EQ(Positions(*score, fragment), expected.positions) << "fragment " << i;
        EXPECT_NEAR(fragment.fade_start1, expected.fade_in[0], kSplitTolerance) << "fragment " << i;
        EXPECT_NEAR(fragment.fade_end1, expected.fade_in[1], kSplitTolerance) << "fragment " << i;
        EXPECT_NEAR(fragment.fade_start2, expected.fade_out[0], kSplitTolerance) << "fragment " << i;
        EXPECT_NEAR(fragment.fade_end2, expected.fade_out[1], kSplitTolerance) << "fragment " << i;
    }
}

// Starts follow from the lead and the durations: in the first case 1.0 + 1.0 + 1.5 = 3.5. A rest
// of 1.5 s separates groups while 0.99 s does not. Sixteen syllables of 0.5 s without a rest give
// windows 0-13 and 12-15: they share 12 and 13, and the fade runs over the first of these, 6.0 s
// to 6.5 s. Where a rest offers a cut, the windows neither overlap nor fade and the rest is in
// neither. Fourteen syllables stay whole, as a second window would add just the last one.
INSTANTIATE_TEST_SUITE_P(
    Windows, BuildFragmentsTest,
    ::testing::Values(
        BuildCase{"LongRestsSeparateGroups",
                  1.0,
                  {SyllableSpec{1.0}, Rest(1.5), SyllableSpec{1.0}, SyllableSpec{0.5}},
                  {{1.0, {0}}, {3.5, {2, 3}}}},
        BuildCase{"ShortRestStaysInItsGroup", 0.0, {SyllableSpec{1.0}, Rest(0.99), SyllableSpec{1.0}}, {{0.0, {0, 1, 2}}}},
        BuildCase{"LongRestAtTheEndIsDropped", 0.0, {SyllableSpec{1.0}, Rest(1.5)}, {{0.0, {0}}}},
        BuildCase{"RestsAtTheEndsOfAShortGroupAreLeftOut",
                  0.0,
                  {Rest(0.5), SyllableSpec{1.0}, SyllableSpec{1.0}, Rest(0.5)},
                  {{0.0, {1, 2}}}},
        BuildCase{"EightSecondsCutBackAtTheirRest",
                  0.5,
                  Sung(4, 0.5) + QList<SyllableSpec>{Rest(0.5)} + Sung(11, 0.5),
                  {{0.5, Range(0, 3)}, {3.0, Range(5, 15)}}},
        BuildCase{"EightSecondsWithoutRestOverlapByTwoSyllables",
                  0.0,
                  Sung(16, 0.5),
                  {{0.0, Range(0, 13), {0, 0}, {6.0, 6.5}}, {6.0, Range(12, 15), {6.0, 6.5}, {0, 0}}}},
        BuildCase{"WindowEndingInARestCutsThere",
                  0.0,
                  Sung(12, 0.5) + QList<SyllableSpec>{Rest(0.5)} + Sung(4, 0.5),
                  {{0.0, Range(0, 11)}, {6.5, Range(13, 16)}}},
        BuildCase{"ARestRightAfterTheWindowCutsThere",
                  0.0,
                  Sung(13, 0.5) + QList<SyllableSpec>{Rest(0.5)} + Sung(3, 0.5),
                  {{0.0, Range(0, 12)}, {7.0, Range(14, 16)}}},
        BuildCase{"TheLastSyllableJoinsTheWindowBeforeIt", 0.0, Sung(14, 0.5), {{0.0, Range(0, 13)}}},
        // Only a hand-made score has a syllable longer than a window; it must not overlap itself.
        BuildCase{"AnOverlongSyllableStandsAlone", 0.0, Sung(1, 7.0) + Sung(2, 0.5), {{0.0, {0}}, {7.0, {1, 2}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// 120 syllables of 0.05 s last 6 s, short enough for one group, so it is the count that limits
// here: positions 0 to 98 stay and the last 21 are in no fragment.
TEST(BuildFragmentsLimitTest, AShortGroupKeepsItsFirst99Syllables) {
    const auto score = MakeScore(0.0, Sung(120, 0.05));
    const auto fragments = QuantifiedScore::BuildFragments(score);
    ASSERT_EQ(fragments.size(), 1);
    EXPECT_EQ(Positions(*score, *fragments.first()), Range(0, 98));
}

// A null score, a score without syllables and an empty fragment list all give an empty result, so
// callers need no check of their own.
TEST(BuildFragmentsLimitTest, NothingToCutGivesNoFragments) {
    EXPECT_TRUE(QuantifiedScore::BuildFragments(nullptr).isEmpty());
    EXPECT_TRUE(QuantifiedScore::BuildFragments(std::make_shared<QuantifiedScore>()).isEmpty());
    EXPECT_TRUE(SplitFragments(std::make_shared<QuantifiedScore>(), {}).isEmpty());
}

// ---- Fragment features ----------------------------------------------------------------------

// The pinyin tables are process-wide; the suite loads the built-in ones once.
class SplitFragmentsTest : public ::testing::Test {
protected:
    // Phone ids are looked up in these tables, so they must be loaded before a test calls
    // SplitFragments.
    static void SetUpTestSuite() { test::LoadPhoneTables(); }

    static QList<std::shared_ptr<FragmentFeature>> Split(const std::shared_ptr<QuantifiedScore>& score) {
        // Builds new fragments on each call, which matters because SplitFragments changes the ones
        // it is given.
        return SplitFragments(score, QuantifiedScore::BuildFragments(score));
    }

    // One character per syllable: "3" and "4" for silences and breaths, "S" for a sung syllable.
    static std::string Shape(const FragmentFeature& feature) {
        std::string shape;
        for (const auto& syllable : feature.syllables()) {
            // IsSilence holds for breaths too, so the phone id tells them apart. "3S34S3" reads
            // silence, sung, silence, breath, sung, silence.
            shape += syllable->IsSilence() ? std::to_string(syllable->phone_ids().first()) : "S";
        }
        return shape;
    }

    // Frames count from the pattern's start, not the fragment's: 1.0 s is frame 200.
    static int32_t StartFrame(const SyllableFeature& syllable) { return syllable.notes().first()->start_frame(); }

    // Puts all flags back when the test ends, so a test that sets the minimum breath does not
    // affect later ones.
    gflags::FlagSaver flags_;
};

// The first note is at 1.0 s, so the silence opens at 0.2 s, frame 40. Eight syllables of 0.5 s
// end at 5.0 s, frame 1000, where a closing silence of 0.3 s takes the end to 5.3 s.
TEST_F(SplitFragmentsTest, AFourSecondGroupOpensWith800MsOfSilence) {
    auto score = MakeScore(1.0, Sung(8, 0.5));
    // Distinct values, so that a field copied from the wrong neighbour would show.
    score->phone_align_model_id = "align";
    score->pitch_model_id = "pitch";
    score->energy_model_id = "energy";
    score->wave_model_id = "wave";
    score->real_start_time = 12.5;
    score->real_pos = 24000;
    score->real_dur = 9600;
    score->pattern_id = PatternID(77);
    const auto features = Split(score);
    ASSERT_EQ(features.size(), 1);
    const FragmentFeature& feature = *features.first();
    EXPECT_EQ(Shape(feature), "3SSSSSSSS3");
    EXPECT_EQ(StartFrame(*feature.syllables()[0]), 40);
    EXPECT_EQ(StartFrame(*feature.syllables()[1]), 200);
    EXPECT_EQ(StartFrame(*feature.syllables().last()), 1000);
    EXPECT_FLOAT_EQ(feature.head_silence(), 0.8F);
    EXPECT_NEAR(feature.GetEndSeconds(), 5.3, kSplitTolerance);
    EXPECT_EQ(feature.lyric_text(), QStringLiteral("aaaaaaaa"));
    EXPECT_EQ(feature.phone_align_model_id(), "align");
    EXPECT_EQ(feature.pitch_model_id(), "pitch");
    EXPECT_EQ(feature.energy_model_id(), "energy");
    EXPECT_EQ(feature.wave_model_id(), "wave");
    EXPECT_DOUBLE_EQ(feature.real_start_time(), 12.5);
    EXPECT_EQ(feature.real_pos(), 24000);
    EXPECT_EQ(feature.real_dur(), 9600);
    EXPECT_EQ(feature.pattern_id(), PatternID(77));
    // The curves cover the fragment's frames, from the score's first frame.
    const QList<float> volume = feature.GetCurve(CurveContainer::kVolumeCurve);
    // The two lengths are rounded separately and may differ by one frame.
    ASSERT_NEAR(volume.size(), feature.GetFrameCount(), 1);
    EXPECT_FLOAT_EQ(volume.first(), 0.0F);
    // MakeScore stores the frame number as the volume, so a last value of size - 1 shows a copy
    // from frame 0.
    EXPECT_FLOAT_EQ(volume.last(), static_cast<float>(volume.size() - 1));
}

struct HeadGapCase {
    const char* name;
    // Negative when the second starts before the first has ended.
    double gap;  // from the end of the first fragment to the start of the second
    double head_gap;
};

void PrintTo(const HeadGapCase& c, std::ostream* out) { *out << c.name; }

class SplitHeadGapTest : public SplitFragmentsTest, public ::testing::WithParamInterface<HeadGapCase> {};

// The fragments are made by hand to set the gap freely. The first runs from 1.0 s to 2.0 s, so the
// second starts at 2.0 + gap. The head gap is that silence, at most 0.8 s.
TEST_P(SplitHeadGapTest, FollowsTheSilenceAfterThePreviousFragment) {
    const HeadGapCase& c = GetParam();
    const auto score = MakeScore(1.0, Sung(6, 1.0));
    auto first = std::make_shared<QuantifiedFragment>();
    first->start = 1.0;
    first->syllables = {score->syllables[0]};
    auto second = std::make_shared<QuantifiedFragment>();
    second->start = 2.0 + c.gap;
    second->syllables = {score->syllables[2]};
    const auto features = SplitFragments(score, {first, second});
    ASSERT_EQ(features.size(), 2);
    // Nothing comes before the first fragment, so it gets the full gap whatever the case.
    EXPECT_DOUBLE_EQ(first->head_gap, 0.8);
    EXPECT_NEAR(second->head_gap, c.head_gap, kSplitTolerance);
    const FragmentFeature& feature = *features[1];
    const int32_t opening = SecondToFrameRound(second->start - c.head_gap);
    EXPECT_EQ(StartFrame(*feature.syllables().first()), opening);
    // With no gap the opening silence is still there at zero length: it and the sung syllable both
    // start on frame 400.
    EXPECT_EQ(StartFrame(*feature.syllables()[1]), SecondToFrameRound(second->start));
    EXPECT_NEAR(feature.head_silence(), c.head_gap, 1e-6);
    // Its curves start at its opening silence: frame value = frames from the score's first.
    EXPECT_FLOAT_EQ(feature.GetCurve(CurveContainer::kVolumeCurve).first(),
                    static_cast<float>(opening - SecondToFrameRound(0.2)));
    // Each fragment takes its own curves out of its quantised fragment.
    EXPECT_EQ(second->curves, nullptr);
}

// An overlap counts as a full gap: the second fragment sounds over the first, so its lead-in is
// not limited by where the first ends. Two seconds of silence are cut to the same 0.8 s.
INSTANTIATE_TEST_SUITE_P(HeadGaps, SplitHeadGapTest,
                         ::testing::Values(HeadGapCase{"HalfASecondAfter", 0.5, 0.5},
                                           HeadGapCase{"RightAfter", 0.0, 0.0},
                                           HeadGapCase{"TwoSecondsAfter", 2.0, 0.8},
                                           HeadGapCase{"ExactlyTheFullGap", 0.8, 0.8},
                                           HeadGapCase{"Overlapping", -0.5, 0.8}),
                         [](const auto& info) { return std::string(info.param.name); });

// One syllable from 1.0 s to 2.0 s, an optional rest, then the syllable that breathes.
struct BreathCase {
    const char* name;
    double rest;  // 0: no rest before the breathing syllable
    double breath;
    double consonant;
    // Value of the min_insert_breath_in_sec flag, in seconds.
    double flag;
    std::string shape;
    // The breath's span in seconds, when there is one.
    double breath_start;
    double breath_end;
};

void PrintTo(const BreathCase& c, std::ostream* out) { *out << c.name; }

class SplitBreathTest : public SplitFragmentsTest, public ::testing::WithParamInterface<BreathCase> {};

TEST_P(SplitBreathTest, BreathesOnlyInTheSilenceBeforeASyllable) {
    const BreathCase& c = GetParam();
    // The flags_ member of the fixture restores the flag afterwards.
    FLAGS_min_insert_breath_in_sec = c.flag;
    QList<SyllableSpec> specs{SyllableSpec{1.0}};
    if (c.rest > 0) {
        specs.append(Rest(c.rest));
    }
    specs.append(SyllableSpec{1.0, false, QStringLiteral("b"), c.breath, c.consonant});
    const auto features = Split(MakeScore(1.0, specs));
    ASSERT_EQ(features.size(), 1);
    const FragmentFeature& feature = *features.first();
    EXPECT_EQ(Shape(feature), c.shape);
    // Checks nothing when there is no breath; the shape above is what proves that none was
    // expected.
    for (const auto& syllable : feature.syllables()) {
        if (syllable->phone_ids().first() == kBreathPhoneId) {
            const NoteFeature& note = *syllable->notes().first();
            EXPECT_FLOAT_EQ(note.start_time(), static_cast<float>(c.breath_start));
            EXPECT_FLOAT_EQ(note.end_time(), static_cast<float>(c.breath_end));
            EXPECT_EQ(note.start_frame(), SecondToFrameRound(c.rest > 0 && c.rest - c.breath <= 0.105 ? 2.0
                                                                                                        : c.breath_start));
        }
    }
}

// A breath ends where its syllable starts: after a rest of 0.6 s that is 2.6 s, so 0.4 s of breath
// starts at 2.2 s. With a rest of 0.45 s just 0.05 s of silence would be left, so the breath takes
// the whole rest from 2.0 s. The minimum is the smaller of the flag and 0.3 s: a flag of 0.2 lets
// 0.25 s through, while a flag of 0.5 still admits 0.35 s and refuses 0.28 s. A breath of 0.4 s
// with 0.3 s of consonant is left out.
INSTANTIATE_TEST_SUITE_P(
    Breaths, SplitBreathTest,
    ::testing::Values(BreathCase{"BreathSyllableInALongRest", 0.6, 0.4, 0, 0.3, "3S34S3", 2.2, 2.6},
                      BreathCase{"AShortRestBecomesTheBreath", 0.45, 0.4, 0, 0.3, "3S4S3", 2.0, 2.45},
                      BreathCase{"TooShortForTheDefault", 0.6, 0.25, 0, 0.3, "3S3S3", 0, 0},
                      BreathCase{"TheFlagLowersTheMinimum", 0.6, 0.25, 0, 0.2, "3S34S3", 2.35, 2.6},
                      BreathCase{"TheFlagCannotRaiseIt", 0.6, 0.35, 0, 0.5, "3S34S3", 2.25, 2.6},
                      BreathCase{"AboveTheFlagStillTooShort", 0.6, 0.28, 0, 0.5, "3S3S3", 0, 0},
                      BreathCase{"MostlyConsonant", 0.6, 0.4, 0.3, 0.3, "3S3S3", 0, 0},
                      BreathCase{"NoBreathBetweenSungSyllables", 0, 0.4, 0, 0.3, "3SS3", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The breath comes out of the 0.8 s before the first note, and head_silence is what remains. At
// 1.0 s, a breath of 0.4 s leaves 0.4 s; one of 0.75 s would leave 0.05 s, so it grows to the full
// span from 0.2 s and leaves none. With the note at 0.5 s the span would begin at -0.3 s, so the
// breath starts at 0 instead.
TEST_F(SplitFragmentsTest, TheFirstSyllableBreathesInTheHeadSilence) {
    struct Case {
        double lead;
        double breath;
        std::string shape;
        float start;
        float head_silence;
    };
    for (const Case& c : {Case{1.0, 0.4, "34S3", 0.6F, 0.4F}, Case{1.0, 0.75, "4S3", 0.2F, 0.0F},
                          Case{0.5, 0.75, "4S3", 0.0F, 0.0F}}) {
        const auto features = Split(MakeScore(c.lead, {SyllableSpec{1.0, false, QStringLiteral("a"), c.breath}}));
        ASSERT_EQ(features.size(), 1);
        const FragmentFeature& feature = *features.first();
        EXPECT_EQ(Shape(feature), c.shape) << c.breath;
        // IsSil is false for a breath, so this steps over an opening silence when there is one.
        const auto breath = feature.syllables()[feature.syllables().first()->IsSil() ? 1 : 0];
        EXPECT_FLOAT_EQ(breath->notes().first()->start_time(), c.start) << c.breath;
        EXPECT_FLOAT_EQ(breath->notes().first()->end_time(), static_cast<float>(c.lead)) << c.breath;
        EXPECT_NEAR(feature.head_silence(), c.head_silence, 1e-6) << c.breath;
    }
}

// The first fragment ends at 2.0 s and the second starts at 2.5 s, so the breath has 0.5 s rather
// than the full 0.8 s to fit in.
TEST_F(SplitFragmentsTest, ALaterFragmentBreathesInItsHeadGap) {
    const auto score = MakeScore(1.0, Sung(6, 1.0));
    for (const double breath : {0.35, 0.45}) {
        auto first = std::make_shared<QuantifiedFragment>();
        first->start = 1.0;
        first->syllables = {score->syllables[0]};
        auto second = std::make_shared<QuantifiedFragment>();
        second->start = 2.5;
        // This syllable is not one of the score's: the fragment's own list and start decide what
        // is sung and when.
        second->syllables = {test::MakeSyllable(SyllableSpec{1.0, false, QStringLiteral("b"), breath})};
        // Made anew in each round, so a message from the first breath cannot satisfy a check on
        // the second.
        test::LogCapture log;
        const auto features = SplitFragments(score, {first, second});
        ASSERT_EQ(features.size(), 2);
        const FragmentFeature& feature = *features[1];
        if (breath < 0.4) {
            EXPECT_EQ(Shape(feature), "34S3");
            EXPECT_FLOAT_EQ(feature.syllables()[1]->notes().first()->start_time(), 2.15F);
            // 2.5 - 0.35 = 2.15 s, and 2.15 / 0.005 = 430; the 0.15 s before it stays silence.
            EXPECT_EQ(StartFrame(*feature.syllables()[1]), 430);
            EXPECT_TRUE(log.Contains(google::GLOG_INFO, "Breath start time 2 2.15"));
        } else {
            // 0.5 s of head gap is too little to hold a 0.45 s breath and silence: it all becomes breath.
            EXPECT_EQ(Shape(feature), "4S3");
            EXPECT_FLOAT_EQ(feature.syllables()[0]->notes().first()->start_time(), 2.0F);
            EXPECT_FLOAT_EQ(feature.syllables()[0]->notes().first()->end_time(), 2.5F);
        }
    }
}

// Sixteen syllables of 0.5 s make two windows that share the syllables at 6.0 s and 6.5 s.
// BuildFragments lets the fade run to 6.5 s; the feature keeps its start and ends it 50 ms later.
TEST_F(SplitFragmentsTest, OverlappingFragmentsCrossFadeForAtMost50Ms) {
    QList<SyllableSpec> specs;
    for (int i = 0; i < 16; ++i) {
        // A letter of its own for each syllable, "a" to "p", so the lyric text shows which
        // fragment holds it.
        specs.append(SyllableSpec{0.5, false, QString(QChar(u'a' + i))});
    }
    const auto features = Split(MakeScore(0.0, specs));
    ASSERT_EQ(features.size(), 2);
    const FragmentFeature& first = *features[0];
    const FragmentFeature& second = *features[1];
    EXPECT_DOUBLE_EQ(first.fade_start2(), 6.0);
    // The limit is a float widened to double. A plain 0.05 differs from it by more than
    // EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(first.fade_end2(), 6.0 + static_cast<double>(0.05F));
    EXPECT_DOUBLE_EQ(first.fade_start1(), 0.0);
    EXPECT_DOUBLE_EQ(second.fade_start1(), 6.0);
    EXPECT_DOUBLE_EQ(second.fade_end1(), 6.0 + static_cast<double>(0.05F));
    // The first leaves the two shared syllables to the second.
    EXPECT_EQ(first.lyric_text(), QStringLiteral("abcdefghijkl"));
    EXPECT_EQ(second.lyric_text(), QStringLiteral("mnop"));
    // The second starts while the first still sings: its head gap is the full 0.8 s.
    EXPECT_EQ(StartFrame(*second.syllables().first()), SecondToFrameRound(6.0 - 0.8));
}

// The pronunciation wins over the lyric, and the lyric may be a character or already pinyin. Text
// that gives no phones, in either place, falls back to "la", so a sung syllable is never left
// without phones.
TEST_F(SplitFragmentsTest, PhonesComeFromThePronunciationOrTheLyricElseFromLa) {
    const Pinyin::PhoneIds la = Pinyin::GetPhonesOfPinyin(QStringLiteral("la"));
    const Pinyin::PhoneIds ni = Pinyin::GetPhonesOfPinyin(QStringLiteral("ni"));
    const Pinyin::PhoneIds ma = Pinyin::GetPhonesOfPinyin(QStringLiteral("ma"));
    // A nonzero first id shows that the lookup gave real phones; two empty results would compare
    // equal and prove nothing.
    ASSERT_NE(la[0], 0);
    ASSERT_NE(ni[0], 0);
    struct Case {
        QString lyric;
        QString pronunciation;
        Pinyin::PhoneIds phones;
    };
    for (const Case& c : {Case{QStringLiteral("你"), QString(), ni}, Case{QStringLiteral("你"), QStringLiteral("ma"), ma},
                          Case{QStringLiteral("ni"), QString(), ni}, Case{QStringLiteral("xyz"), QString(), la},
                          Case{QStringLiteral("☆"), QString(), la}, Case{QString(), QStringLiteral("qq"), la}}) {
        auto score = MakeScore(1.0, Sung(1, 1.0));
        auto slur = std::make_shared<QuantifiedNote>(62, 0.25, QStringLiteral("-"), QString());
        QuantifiedNote& opening = *score->syllables.first()->notes.first();
        opening.lyric = c.lyric;
        opening.pronunciation = c.pronunciation;
        // With the slur's 0.25 s the syllable still lasts 1.0 s, the length for which MakeScore
        // sized the curves.
        opening.duration = 0.75;
        score->syllables.first()->notes.append(slur);
        const auto features = Split(score);
        ASSERT_EQ(features.size(), 1);
        // Position 0 is the opening silence.
        const SyllableFeature& sung = *features.first()->syllables()[1];
        EXPECT_EQ(sung.phone_ids(), QList<int32_t>(c.phones.begin(), c.phones.end())) << c.lyric.toStdString();
        // The slur adds a note but no phones.
        ASSERT_EQ(sung.notes().size(), 2);
        // The slur starts when the opening note ends: 0.75 s is 150 frames.
        EXPECT_EQ(sung.notes()[1]->start_frame(), sung.notes()[0]->start_frame() + 150);
        EXPECT_EQ(sung.notes()[1]->pitch(), 62);
        EXPECT_EQ(sung.notes()[0]->lyric(), c.lyric.toStdString());
    }
}

// A rest becomes a syllable with the silence phone, pitch 0 and no consonant. The next one starts
// at 1.0 + 1.0 + 0.5 = 2.5 s, frame 500, and its consonant of 0.2 s is 40 frames.
TEST_F(SplitFragmentsTest, RestsInsideAFragmentAreSilenceSyllables) {
    const auto features = Split(MakeScore(1.0, {SyllableSpec{1.0}, Rest(0.5), SyllableSpec{1.0, false, QStringLiteral("b"), 0, 0.2}}));
    ASSERT_EQ(features.size(), 1);
    const auto& syllables = features.first()->syllables();
    EXPECT_EQ(Shape(*features.first()), "3S3S3");
    EXPECT_EQ(syllables[2]->phone_ids(), QList<int32_t>{kSilencePhoneId});
    EXPECT_EQ(syllables[2]->notes().first()->pitch(), 0);
    EXPECT_EQ(syllables[2]->consonant_duration(), 0);
    EXPECT_EQ(syllables[3]->consonant_duration(), 40);
    EXPECT_EQ(StartFrame(*syllables[3]), 500);
}

// In rap the start times come from the spans, not from adding up durations. The second span starts
// at 1.5 s while the first ends at 1.6 s, so it is moved to 1.6 s. The third starts at 2.1 s,
// after 2.0 s, and keeps its time and the small gap before it.
TEST_F(SplitFragmentsTest, RapSyllablesDoNotStartBeforeTheOneBeforeEnds) {
    auto score = MakeScore(1.0, Sung(3, 0.5));
    score->is_rap = true;
    score->use_note_pitch = true;
    const float spans[3][2] = {{1.0F, 1.6F}, {1.5F, 2.0F}, {2.1F, 2.5F}};
    // MakeScore leaves the spans unset, so they are filled in by hand on the opening note of each
    // syllable, where the quantiser puts them.
    for (int i = 0; i < 3; ++i) {
        score->syllables[i]->notes.first()->rap_start = spans[i][0];
        score->syllables[i]->notes.first()->rap_end = spans[i][1];
    }
    const auto features = Split(score);
    ASSERT_EQ(features.size(), 1);
    const FragmentFeature& feature = *features.first();
    EXPECT_TRUE(feature.is_rap());
    EXPECT_TRUE(feature.use_note_pitch());
    EXPECT_FLOAT_EQ(feature.syllables()[1]->notes().first()->start_time(), 1.0F);
    EXPECT_FLOAT_EQ(feature.syllables()[2]->notes().first()->start_time(), 1.6F);
    EXPECT_FLOAT_EQ(feature.syllables()[3]->notes().first()->start_time(), 2.1F);
}

}  // namespace
}  // namespace zerlin
