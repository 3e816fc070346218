#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "works/bean/vibrato.h"
#include "works/project/internal/version_migration.h"

namespace zerlin {
namespace {

std::vector<float> ToVector(const QList<float>& list) { return {list.begin(), list.end()}; }

struct VolumeCase {
    const char* name;
    std::vector<float> before;
    std::vector<float> after;
    bool rescaled;
};
void PrintTo(const VolumeCase& c, std::ostream* os) { *os << c.name; }

class VolumeScaleTest : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(VolumeScaleTest, DropsValuesBelowOneAndRescalesOldRange) {
    const VolumeCase& c = GetParam();
    QList<float> curve(c.before.begin(), c.before.end());
    EXPECT_EQ(MigrateVolumeScale(curve), c.rescaled);
    EXPECT_EQ(ToVector(curve), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VolumeScaleTest,
    ::testing::Values(VolumeCase{"OldScale", {0.5f, 50, 100}, {-1, 1.0f, 2.0f}, true},
                      VolumeCase{"AlreadyNewScale", {0.5f, 0.9f, 1.2f}, {-1, -1, 1.2f}, false},
                      VolumeCase{"LimitIsExclusive", {-1, 0.0f, 2.5f}, {-1, -1, 2.5f}, false}),
    [](const auto& info) { return info.param.name; });

constexpr float kBpm = 120.0f;
float ConstantBpm(int) { return kBpm; }

TEST(BakeVibratoTest, ChangesOnlyTheVibratoRangeAndOnlyDrawnTicks) {
    // Note at 480, width 480, vibrato over its middle half: ticks 600..840 of the pattern.
    QList<float> pitch(1500, 60.5f);
    pitch[700] = -1.0f;
    const QList<float> before = pitch;
    const Vibrato vibrato(0.25f, 0.75f, 6.0f, 1.0f, 0.0f, 0.2f, 1.0f, 0.2f, 1.0f);

    BakeVibrato(pitch, 480, 480, vibrato, ConstantBpm);

    int changed = 0;
    for (int i = 0; i < pitch.size(); ++i) {
        if (i < 600 || i > 840) {
            EXPECT_EQ(pitch[i], before[i]) << "outside the range at " << i;
        }
        changed += pitch[i] != before[i] ? 1 : 0;
    }
    EXPECT_EQ(pitch[700], -1.0f);  // no pitch drawn there: still none
    // Both ends sit at envelope level 0; most of the range moves.
    EXPECT_EQ(pitch[600], 60.5f);
    EXPECT_EQ(pitch[840], 60.5f);
    EXPECT_GT(changed, 200);
}

TEST(BakeVibratoTest, FollowsPhaseFrequencyAndTempo) {
    // No attack, no release, both levels 1: a plain sine of depth amp / 2 = 1 semitone.
    // Phase 0.5 starts at the crest; 2 Hz at 120 BPM is one cycle over the 480-tick range.
    QList<float> pitch(481, 60.0f);
    const Vibrato vibrato(0.0f, 1.0f, 2.0f, 2.0f, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f);

    BakeVibrato(pitch, 0, 480, vibrato, ConstantBpm);

    EXPECT_NEAR(pitch[0], 61.0f, 1e-5);    // crest
    EXPECT_NEAR(pitch[120], 60.0f, 1e-5);  // quarter cycle later
    EXPECT_NEAR(pitch[240], 59.0f, 1e-5);  // trough
    EXPECT_NEAR(pitch[480], 61.0f, 1e-5);  // one full cycle
}

TEST(BakeVibratoTest, EnvelopeRisesMovesAndFallsBetweenItsLevels) {
    // Range 0..480: attack over the first quarter up to 0.5, release over the last quarter
    // from 0.8; in between the level moves from 0.5 to 0.8. Phase 0.5 and one cycle over the
    // range make the sine cos(2 pi i / 480); depth amp / 2 = 1 semitone.
    QList<float> pitch(481, 60.0f);
    const Vibrato vibrato(0.0f, 1.0f, 2.0f, 2.0f, 0.5f, 0.25f, 0.5f, 0.25f, 0.8f);

    BakeVibrato(pitch, 0, 480, vibrato, ConstantBpm);

    const double r = std::sqrt(0.5);
    constexpr double kTolerance = 3e-5;
    EXPECT_NEAR(pitch[0], 60.0, kTolerance);             // attack starts at level 0
    EXPECT_NEAR(pitch[60], 60.0 + r * 0.25, kTolerance); // half the attack: level 0.25
    EXPECT_NEAR(pitch[240], 60.0 - 0.65, kTolerance);    // midway: level 0.65 at the trough
    EXPECT_NEAR(pitch[420], 60.0 + r * 0.4, kTolerance); // half the release: level 0.4
    EXPECT_NEAR(pitch[480], 60.0, kTolerance);           // release ends at level 0
}

TEST(BakeVibratoTest, SkipsEmptyRangesAndTicksOutsideTheCurve) {
    QList<float> pitch(200, 60.0f);
    const QList<float> before = pitch;
    BakeVibrato(pitch, 0, 480, Vibrato(0.5f, 0.5f, 6, 1, 0, 0, 1, 0, 1), ConstantBpm);
    EXPECT_EQ(pitch, before);

    // Range 100..580 reaches past the end of a 200-tick curve and starts before 0 for a
    // note at -300: neither writes outside (ASan watches).
    BakeVibrato(pitch, 100, 480, Vibrato(0.0f, 1.0f, 6, 1, 0, 0, 1, 0, 1), ConstantBpm);
    BakeVibrato(pitch, -300, 480, Vibrato(0.0f, 1.0f, 6, 1, 0, 0, 1, 0, 1), ConstantBpm);
    EXPECT_EQ(pitch.size(), 200);
}

struct EnvelopeCase {
    const char* name;
    float attack_len;
    float release_len;
};
void PrintTo(const EnvelopeCase& c, std::ostream* os) { *os << c.name; }

class DegenerateEnvelopeTest : public ::testing::TestWithParam<EnvelopeCase> {};

// Overlapping or empty attack and release stretches used to risk a 0/0 in the middle stretch,
// which wrote NaN into the pitch curve of an old file.
TEST_P(DegenerateEnvelopeTest, NeverWritesNaN) {
    const EnvelopeCase& c = GetParam();
    QList<float> pitch(600, 60.0f);
    BakeVibrato(pitch, 0, 480, Vibrato(0.0f, 1.0f, 5.0f, 1.0f, 0.3f, c.attack_len, 0.8f, c.release_len, 0.4f),
                ConstantBpm);
    for (int i = 0; i < pitch.size(); ++i) {
        ASSERT_TRUE(std::isfinite(pitch[i])) << "tick " << i;
    }
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Cases, DegenerateEnvelopeTest,
                         ::testing::Values(EnvelopeCase{"MeetInTheMiddle", 0.5f, 0.5f},
                                           EnvelopeCase{"Overlapping", 0.8f, 0.8f},
                                           EnvelopeCase{"AllAttack", 1.0f, 0.0f},
                                           EnvelopeCase{"AllRelease", 0.0f, 1.0f},
                                           EnvelopeCase{"BothWhole", 1.0f, 1.0f},
                                           EnvelopeCase{"Negative", -1.0f, 2.0f},
                                           EnvelopeCase{"NotANumber", kNaN, kNaN}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zerlin
