#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "view/widget/decibel_scale.h"

namespace zerlin::test {
namespace {

enum class Control { kFader, kReverb };

DecibelScale ScaleOf(Control control, int width) {
    return control == Control::kFader ? DecibelScale::ForFader(width) : DecibelScale::ForReverb(width);
}

struct PixelCase {
    Control control;
    int width;
    int x;
    double db;
};

class PixelToDbTest : public ::testing::TestWithParam<PixelCase> {};

TEST_P(PixelToDbTest, MapsThePointerToDecibels) {
    const PixelCase& c = GetParam();
    EXPECT_NEAR(ScaleOf(c.control, c.width).PixelToDb(c.x), c.db, 0.005) << "x " << c.x;
}

INSTANTIATE_TEST_SUITE_P(
    BothControls, PixelToDbTest,
    ::testing::Values(
        // A 100 px fader: Z 76.78, S 12.22, L 39.89.
        PixelCase{Control::kFader, 100, 77, 0.0},      // inside the 4 px detent
        PixelCase{Control::kFader, 100, 75, 0.0},      // the detent's other side
        PixelCase{Control::kFader, 100, 85, 4.036},    // linear above unity
        PixelCase{Control::kFader, 100, 60, -11.901},  // linear -24..0 segment
        PixelCase{Control::kFader, 100, 20, -32.987},  // logarithmic below -24
        PixelCase{Control::kFader, 100, 100, 6.0},     // 11.4 dB, clamped
        PixelCase{Control::kFader, 100, 1, -70.0},     // -72 clamped
        PixelCase{Control::kFader, 100, 0, -70.0},     // ln 0
        PixelCase{Control::kFader, 100, -4, -70.0},    // ln of a negative is not a number
        // A 90 px reverb bar: Z 80, S 10, L 40, so 2 L meets Z.
        PixelCase{Control::kReverb, 90, 80, 0.0}, PixelCase{Control::kReverb, 90, 83, 1.8},
        PixelCase{Control::kReverb, 90, 90, 6.0}, PixelCase{Control::kReverb, 90, 60, -12.0},
        PixelCase{Control::kReverb, 90, 40, -24.0}, PixelCase{Control::kReverb, 90, 0, -70.0}));

struct DbCase {
    Control control;
    int width;
    double db;
    int x;
};

class DbToPixelTest : public ::testing::TestWithParam<DbCase> {};

TEST_P(DbToPixelTest, DrawsDecibelsAtTheirPixel) {
    const DbCase& c = GetParam();
    EXPECT_EQ(ScaleOf(c.control, c.width).DbToPixel(c.db), c.x) << c.db << " dB";
}

INSTANTIATE_TEST_SUITE_P(
    BothControls, DbToPixelTest,
    ::testing::Values(DbCase{Control::kFader, 100, 0.0, 76},     // steps back 3 px from 2 L at unity
                      DbCase{Control::kFader, 100, 6.0, 89},     // W - 11
                      DbCase{Control::kFader, 100, -0.01, 79},   // just below unity: 2 L
                      DbCase{Control::kFader, 100, -24.0, 39},   // L
                      DbCase{Control::kFader, 100, -100.0, 0},   // a silent meter has no width
                      DbCase{Control::kReverb, 90, 0.0, 80}, DbCase{Control::kReverb, 90, 6.0, 90},
                      DbCase{Control::kReverb, 90, -12.0, 60}));

TEST(DecibelScaleTest, ClampTurnsNotANumberIntoTheFloor) {
    EXPECT_EQ(DecibelScale::Clamp(std::numeric_limits<double>::quiet_NaN()), -70.0);
    EXPECT_EQ(DecibelScale::Clamp(-200), -70.0);
    EXPECT_EQ(DecibelScale::Clamp(100), 6.0);
}

}  // namespace
}  // namespace zerlin::test
