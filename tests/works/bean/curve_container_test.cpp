/*
 * Pins down how a container of three equally long float curves is created, resized, copied, cut
 * and pasted, and how pitches convert to hertz and back. New curves are filled with -1, so an
 * untouched value is easy to tell from a written one. Much of the file guards independence: blank
 * curves may share storage inside, yet a write through one must not show in another curve,
 * container, copy or segment. Source containers mostly come from a helper whose values reveal
 * their curve and tick.
 */
#include "works/bean/curve_container.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>
#include <ostream>
#include <limits>

#include "log_capture.h"

namespace zerlin {
namespace {

// Curve c holds 10 * (c + 1) + tick, so every value tells where it came from.
std::shared_ptr<CurveContainer> Numbered(int length) {
    // With length 3, curve 0 holds 10, 11, 12 and curve 2 holds 30, 31, 32. Values stay unique up
    // to length 10; at tick 10 curve 0 would reach 20, the first value of curve 1.
    auto c = std::make_shared<CurveContainer>(length);
    for (int id = 0; id < CurveContainer::kCurveCount; ++id) {
        for (int i = 0; i < length; ++i) c->GetCurve(id)[i] = 10.f * (id + 1) + i;
    }
    return c;
}

QList<float> Repeat(float value, int count) { return QList<float>(count, value); }

TEST(CurveContainerTest, ResizeDropsTheTailOrGrowsWithZeros) {
    CurveContainer c(5);
    for (int id = 0; id < 3; ++id) EXPECT_EQ(c.GetCurve(id), Repeat(-1.f, 5));
    // Growth pads with 0, not with the -1 that a new container starts with, so the two kinds of
    // filler stay distinguishable.
    c.Resize(8);
    for (int id = 0; id < 3; ++id) {
        EXPECT_EQ(c.GetCurve(id), Repeat(-1.f, 5) + Repeat(0.f, 3));
    }
    c.Resize(3);
    EXPECT_EQ(c.GetLength(), 3);
    for (int id = 0; id < 3; ++id) EXPECT_EQ(c.GetCurve(id), Repeat(-1.f, 3));
}

// The three blank curves of a container start out on one shared buffer: every way of writing
// one of them must leave the other two, and every other container, at -1.
TEST(CurveContainerTest, WritingOneBlankCurveLeavesTheOthersBlank) {
    // Each entry is a different route to mutable data, and each has to detach the list from shared
    // storage before writing. All four leave 7 at index 2, which is why only that index is checked
    // in the written curve.
    const std::vector<std::pair<const char*, std::function<void(QList<float>&)>>> writes = {
        {"index", [](QList<float>& curve) { curve[2] = 7.f; }},
        {"data", [](QList<float>& curve) { curve.data()[2] = 7.f; }},
        {"iterator", [](QList<float>& curve) { std::fill(curve.begin() + 2, curve.begin() + 3, 7.f); }},
        {"fill", [](QList<float>& curve) { curve.fill(7.f); }},
    };
    for (const auto& [how, write] : writes) {
        for (int id = 0; id < CurveContainer::kCurveCount; ++id) {
            SCOPED_TRACE(::testing::Message() << how << ", curve " << id);
            // Built afresh for each case, so that the curves are blank and unwritten again when
            // the write happens. The segment and the copy are taken before the write; taken later,
            // they would rightly contain the 7.
            auto written = std::make_shared<CurveContainer>(4);
            CurveContainer other(4);
            const auto segment = written->GetSegment(0, 4);
            const CurveContainer copy(written);
            write(written->GetCurve(id));
            EXPECT_EQ(written->GetCurve(id)[2], 7.f);
            for (int k = 0; k < CurveContainer::kCurveCount; ++k) {
                // The written curve is skipped only in its own container; the other three
                // containers must be blank in all curves.
                if (k != id) {
                    EXPECT_EQ(written->GetCurve(k), Repeat(-1.f, 4)) << "curve " << k;
                }
                EXPECT_EQ(other.GetCurve(k), Repeat(-1.f, 4));
                EXPECT_EQ(segment->GetCurve(k), Repeat(-1.f, 4));
                EXPECT_EQ(copy.GetCurve(k), Repeat(-1.f, 4));
            }
        }
    }
}

// Blank curves of every length share the values of the longest made so far: containers made
// longer and shorter, before and after one another, each stay their own.
TEST(CurveContainerTest, BlankContainersOfOtherLengthsStayApart) {
    // Keeps all containers alive until the checks, so that damage done by a later one to an
    // earlier one would show.
    std::vector<std::unique_ptr<CurveContainer>> made;
    for (const int length : {6, 3, 40, 2, 6}) {
        made.push_back(std::make_unique<CurveContainer>(length));
        made.back()->GetCurve(1)[0] = static_cast<float>(length);
        // The append lands just past the curve's end, where a longer shared buffer would hold
        // values of other curves. For length 3 this curve becomes -1, -1, -1, 100, while GetLength
        // stays 3.
        made.back()->GetCurve(2).append(100.f);
    }
    for (const auto& c : made) {
        const int length = c->GetLength();
        SCOPED_TRACE(length);
        EXPECT_EQ(c->GetCurve(0), Repeat(-1.f, length));
        EXPECT_EQ(c->GetCurve(1), QList<float>{static_cast<float>(length)} + Repeat(-1.f, length - 1));
        EXPECT_EQ(c->GetCurve(2), Repeat(-1.f, length) + QList<float>{100.f});
    }
    // Growing a short blank curve adds zeros, never the -1s that lie past its end.
    CurveContainer shorter(3);
    shorter.Resize(5);
    for (int id = 0; id < 3; ++id) EXPECT_EQ(shorter.GetCurve(id), Repeat(-1.f, 3) + Repeat(0.f, 2));
    { const CurveContainer longer(50000); }  // the shared values grow: those handed out keep theirs
    // This is the container of length 3, and its curve 0 was never written, so it still depends on
    // the values it was first handed.
    EXPECT_EQ(made[1]->GetCurve(0), Repeat(-1.f, 3));
}

TEST(CurveContainerTest, CopyConstructorMakesAnIndependentCopy) {
    auto source = Numbered(4);
    CurveContainer copy(source);
    EXPECT_EQ(copy.GetCurve(2), source->GetCurve(2));
    source->GetCurve(2)[0] = 99.f;
    // 30 is tick 0 of curve 2 as numbered; the 99 written to the source afterwards must not reach
    // the copy.
    EXPECT_EQ(copy.GetCurve(2)[0], 30.f);
}

TEST(CurveContainerTest, CopyFromAShorterSourceStopsAtItsEnd) {
    CurveContainer c(5);
    // Only ticks 0 to 2 have a source value; ticks 3 and 4 keep their -1, and the target's length
    // does not change.
    c.CopyFrom(Numbered(3));
    EXPECT_EQ(c.GetCurve(1), (QList<float>{20.f, 21.f, 22.f, -1.f, -1.f}));
}

TEST(CurveContainerTest, GetSegmentIsCutAtTheEnd) {
    auto c = Numbered(5);
    // Ticks 2 to 4 are all that remain, so 5 - 2 = 3 values come back instead of 10.
    auto segment = c->GetSegment(2, 10);
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(segment->GetLength(), 3);
    EXPECT_EQ(segment->GetCurve(0), (QList<float>{12.f, 13.f, 14.f}));
    EXPECT_EQ(segment->GetCurve(2), (QList<float>{32.f, 33.f, 34.f}));
    // A count that would overflow a 32-bit sum is cut the same way.
    EXPECT_EQ(c->GetSegment(2, std::numeric_limits<int>::max())->GetLength(), 3);
    // A segment is a copy, not a view.
    segment->GetCurve(0)[0] = 0.f;
    EXPECT_EQ(c->GetCurve(0)[2], 12.f);
}

TEST(CurveContainerTest, GetSegmentOutOfRange) {
    // Only the empty container answers with a null pointer. A bad start or a zero count on a
    // filled one gives a container of length 0, which can be dereferenced.
    EXPECT_EQ(CurveContainer(0).GetSegment(0, 1), nullptr);
    auto c = Numbered(5);
    EXPECT_EQ(c->GetSegment(5, 1)->GetLength(), 0);
    EXPECT_EQ(c->GetSegment(-1, 3)->GetLength(), 0);
    EXPECT_EQ(c->GetSegment(0, 0)->GetLength(), 0);
}

TEST(CurveContainerTest, CopySegmentPastesWhatFits) {
    auto target = std::make_shared<CurveContainer>(5);
    // The result is the number of ticks pasted in each curve: from position 3 of 5 there is room
    // for 2 of the 4. A position at the end or below zero pastes nothing and returns 0.
    EXPECT_EQ(target->CopySegment(Numbered(4), 3), 2);
    EXPECT_EQ(target->GetCurve(0), (QList<float>{-1.f, -1.f, -1.f, 10.f, 11.f}));
    EXPECT_EQ(target->GetCurve(2), (QList<float>{-1.f, -1.f, -1.f, 30.f, 31.f}));

    auto untouched = std::make_shared<CurveContainer>(5);
    EXPECT_EQ(untouched->CopySegment(Numbered(4), 5), 0);
    EXPECT_EQ(untouched->CopySegment(Numbered(4), -1), 0);
    for (int id = 0; id < 3; ++id) EXPECT_EQ(untouched->GetCurve(id), Repeat(-1.f, 5));
}

TEST(CurveContainerTest, CopySegmentIntoItselfReadsTheOldValues) {
    auto c = Numbered(5);
    // Ticks 0 to 2 go to ticks 2 to 4, so source and destination overlap at tick 2. A plain
    // forward copy would overwrite tick 2 with 10 first and then put that 10, not 12, at tick 4.
    EXPECT_EQ(c->CopySegment(c, 2), 3);
    EXPECT_EQ(c->GetCurve(0), (QList<float>{10.f, 11.f, 10.f, 11.f, 12.f}));
}

TEST(CurveContainerTest, CopySegmentLogsOnlyAnEmptySource) {
    {
        test::LogCapture log;
        EXPECT_EQ(std::make_shared<CurveContainer>(5)->CopySegment(
                      std::make_shared<CurveContainer>(0), 0),
                  0);
        EXPECT_TRUE(log.Contains(google::GLOG_INFO, "Curve container is empty"));
    }
    {
        test::LogCapture log;
        // An empty target also returns 0 but logs nothing. The separate scope gives this half a
        // capture without the earlier line.
        EXPECT_EQ(std::make_shared<CurveContainer>(0)->CopySegment(Numbered(3), 0), 0);
        EXPECT_TRUE(log.Empty());
    }
}

struct PitchCase {
    double pitch;
    float hz;
};

// gtest finds this by argument-dependent lookup and prints it in failure messages instead of raw
// bytes.
void PrintTo(const PitchCase& c, std::ostream* out) { *out << "pitch " << c.pitch; }

class PitchScaleTest : public ::testing::TestWithParam<PitchCase> {};

TEST_P(PitchScaleTest, PitchToHz) {
    EXPECT_NEAR(PitchToHz(GetParam().pitch), GetParam().hz, 1e-4f);
}

// Pitch -1 is a marker that maps to 0 Hz, not a point on the scale: its neighbours -2 and 0 still
// follow the exponential formula.
INSTANTIATE_TEST_SUITE_P(Values, PitchScaleTest,
                         ::testing::Values(PitchCase{57.5, 220.f}, PitchCase{69.5, 440.f},
                                           PitchCase{-1.0, 0.f}, PitchCase{-2.0, 7.0765f},
                                           PitchCase{0.0, 7.9430f}));

TEST(PitchConversionTest, ExactValuesAndRoundTrip) {
    // The scale sits half a semitone above MIDI numbering: 440 Hz is 69.5 here, not 69. Twelve
    // steps double the frequency, so 110, 220 and 440 Hz are 45.5, 57.5 and 69.5.
    EXPECT_EQ(PitchToHz(57.5), 220.f);
    EXPECT_EQ(PitchToHz(69.5), 440.f);
    EXPECT_EQ(PitchToHz(60.5), 261.62555f);
    EXPECT_EQ(HzToPitch(PitchToHz(60.5)), 60.5);
    EXPECT_EQ(HzToPitch(220.f), 57.5);
    EXPECT_EQ(HzToPitch(440.f), 69.5);
    EXPECT_EQ(HzToPitch(110.f), 45.5);
    EXPECT_EQ(HzToPitch(0.f), -1.0);
    EXPECT_NEAR(HzToPitch(1000.f), 83.71310, 1e-4);
    // Only exactly 0 Hz is unvoiced; a negative frequency has no pitch.
    EXPECT_TRUE(std::isnan(HzToPitch(-1.f)));
}

}  // namespace
}  // namespace zerlin
