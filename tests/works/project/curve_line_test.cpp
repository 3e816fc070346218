#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

#include "works/project/internal/curve_line.h"

namespace zerlin {
namespace {

using Nodes = std::vector<std::pair<int, float>>;

struct CurveLineCase {
    const char* name;
    int curve_id;
    int real_pos;
    std::vector<float> curve;
    Nodes written;                // absolute ticks
    std::vector<float> read_back;  // the curve read from those nodes into an empty (-1) curve
};

void PrintTo(const CurveLineCase& c, std::ostream* os) { *os << c.name; }

Nodes ToNodes(const CurveLine& line) {
    Nodes out;
    for (const auto& node : line) out.emplace_back(node.pos(), node.value());
    return out;
}

CurveLine FromNodes(const Nodes& nodes) {
    CurveLine line;
    for (const auto& [pos, value] : nodes) {
        auto* node = line.Add();
        node->set_pos(pos);
        node->set_value(value);
    }
    return line;
}

class CurveLineTest : public ::testing::TestWithParam<CurveLineCase> {};

TEST_P(CurveLineTest, WritesSparseNodesAndReadsThemBack) {
    const CurveLineCase& c = GetParam();
    const QList<float> curve(c.curve.begin(), c.curve.end());
    CurveLine line;
    WriteCurveLine(curve, c.real_pos, c.curve_id, &line);
    EXPECT_EQ(ToNodes(line), c.written);

    QList<float> back(curve.size(), -1.0f);
    ReadCurveLine(line, c.real_pos, back);
    EXPECT_EQ(std::vector<float>(back.begin(), back.end()), c.read_back);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, CurveLineTest,
    ::testing::Values(
        CurveLineCase{"PitchRunClosedAtFirstGap", 0, 1920, {60.5f, 60.5f, 60.5f, -1, -1},
                      {{1920, 60.5f}, {1921, 60.5f}, {1922, 60.5f}, {1923, -1}},
                      {60.5f, 60.5f, 60.5f, -1, -1}},
        CurveLineCase{"VolumeKeepsZeroAndGap", 2, 0, {0.8f, 0.0f, -1, -1, 0.5f},
                      {{0, 0.8f}, {1, 0.0f}, {2, -1}, {4, 0.5f}},
                      {0.8f, 0.0f, -1, -1, 0.5f}},
        CurveLineCase{"PitchSecondRunStartsAfterGap", 0, 100, {60, 60, -1, -1, 62, 62},
                      {{100, 60}, {101, 60}, {102, -1}, {104, 62}, {105, 62}},
                      {60, 60, -1, -1, 62, 62}},
        // Pitch 0 is no value and no reason to close the run before it.
        CurveLineCase{"PitchZeroIsNeitherNodeNorCloser", 0, 0, {60, 0, -1}, {{0, 60}}, {60, -1, -1}},
        // An energy above 1 is dropped, but the gap after it still closes the run.
        CurveLineCase{"EnergyAboveOneDroppedStillClosed", 1, 0, {0.5f, 1.5f, -1}, {{0, 0.5f}, {2, -1}},
                      {0.5f, -1, -1}},
        CurveLineCase{"EnergyZeroAtEdgesReadsBack", 1, 10, {0.0f, 0.3f, 0.0f}, {{10, 0.0f}, {11, 0.3f}, {12, 0.0f}},
                      {0.0f, 0.3f, 0.0f}},
        // A volume value between -1 and 0 is written but never read back, and closes nothing.
        CurveLineCase{"VolumeSlightlyNegative", 2, 0, {0.5f, -0.5f, -1}, {{0, 0.5f}, {1, -0.5f}}, {0.5f, -1, -1}},
        CurveLineCase{"UnknownCurveWritesNothing", 3, 0, {1, 1}, {}, {-1, -1}}),
    [](const auto& info) { return info.param.name; });

struct ReadCase {
    const char* name;
    int real_pos;
    Nodes line;
    std::vector<float> before;
    std::vector<float> after;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class CurveLineReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CurveLineReadTest, FillsOnlyWhatTheLineCovers) {
    const ReadCase& c = GetParam();
    QList<float> curve(c.before.begin(), c.before.end());
    ReadCurveLine(FromNodes(c.line), c.real_pos, curve);
    EXPECT_EQ(std::vector<float>(curve.begin(), curve.end()), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Reader, CurveLineReadTest,
    ::testing::Values(
        ReadCase{"InterpolatesBetweenNodes", 10, {{10, 1.0f}, {14, 3.0f}}, {-1, -1, -1, -1, -1, -1},
                 {1.0f, 1.5f, 2.0f, 2.5f, 3.0f, -1}},
        ReadCase{"LineReachingBeforeThePattern", 100, {{90, 0.0f}, {110, 20.0f}}, {-1, -1}, {10.0f, 11.0f}},
        ReadCase{"SingleZeroNode", 0, {{2, 0.0f}}, {-1, -1, -1, -1}, {-1, -1, 0.0f, -1}},
        ReadCase{"ClosingNodeStopsInterpolation", 0, {{0, 1.0f}, {2, -1}, {4, 1.0f}}, {-1, -1, -1, -1, -1},
                 {1.0f, -1, -1, -1, 1.0f}},
        ReadCase{"LeavesExistingValuesOutsideTheLine", 0, {{1, 5.0f}}, {7, -1, 7}, {7, 5.0f, 7}},
        ReadCase{"EmptyLineChangesNothing", 0, {}, {3, 4}, {3, 4}},
        // Out-of-order nodes (never written by us) must not make the reader run off the line.
        ReadCase{"UnsortedNodesStayInside", 0, {{3, 1.0f}, {1, 2.0f}, {5, 3.0f}}, {-1, -1, -1, -1, -1, -1},
                 {-1, -1, -1, 1.0f, 2.75f, 3.0f}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zerlin
