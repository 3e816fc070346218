/*
 * Checks how a dense curve, one float per tick with -1 for no value, becomes a sparse line of
 * position and value nodes and is read back. Two tables of cases pin the writer's rules and the
 * reader's interpolation. A randomised test then compares the message reader and the wire reader
 * with a plain reference that works tick by tick. Comparisons are exact, so the readers must agree
 * to the last bit of each float.
 */
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "works/project/crafted_wire.h"
#include "works/project/internal/curve_line.h"
#include "zerlin_model.pb.h"

namespace zerlin {
namespace {

using Nodes = std::vector<std::pair<int, float>>;

struct CurveLineCase {
    const char* name;
    // 0 is pitch, 1 energy and 2 volume; 3 stands for a curve the writer does not know.
    int curve_id;
    // The tick of the curve's first value: with 1920, index 3 is written as a node at 1923.
    int real_pos;
    std::vector<float> curve;
    Nodes written;                // absolute ticks
    std::vector<float> read_back;  // the curve read from those nodes into an empty (-1) curve
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in place of a dump
// of its bytes.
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

    // Same length as the source but filled with -1, so a tick the reader does not set stays
    // visible as a gap.
    QList<float> back(curve.size(), -1.0f);
    ReadCurveLine(line, c.real_pos, back);
    EXPECT_EQ(std::vector<float>(back.begin(), back.end()), c.read_back);
}

// A -1 node closes a run at its first gap tick, and further gap ticks get none. It stops the
// reader from interpolating across the gap. In PitchSecondRunStartsAfterGap, without the node at
// 102, ticks 102 and 103 would be filled from 60 at 101 and 62 at 104, giving about 60.67 and
// 61.33.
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

// Feeds the reader hand-made lines, including ones the writer would not produce, and starts from a
// curve that may already hold values.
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

// A node before the pattern still counts: from 0 at 90 to 20 at 110, tick 100 gets 0 + 20 * 10 /
// 20 = 10. In the unsorted case the line covers 3 to 5, its first and last stored nodes, so the
// node at 1 sets no tick of its own. It is still the one before 5, so tick 4 gets 2 + (3 - 2) * 3
// / 4 = 2.75.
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

// The reader as the format describes it, tick by tick with a cursor that only moves forward: the
// loader's node-by-node readers must give the same curve for any line, sorted or not.
void ReadTickByTick(const Nodes& line, int real_pos, std::vector<float>& curve) {
    if (line.empty()) {
        return;
    }
    // The covered range is taken from the stored order, not from the smallest and largest
    // position, which matters for unsorted lines.
    const int64_t first = line.front().first;
    const int64_t last = line.back().first;
    size_t cursor = 0;
    for (size_t k = 0; k < curve.size(); ++k) {
        // 64-bit arithmetic keeps the sum from overflowing when real_pos is near the limit of int.
        const int64_t t = int64_t{real_pos} + static_cast<int64_t>(k);
        if (t < first || t > last) {
            continue;
        }
        // This cannot run off the line: t is at most the last node's position, so the loop stops
        // there at the latest. Of several nodes on one tick it stops at the first, which therefore
        // sets that tick.
        while (line[cursor].first < t) {
            ++cursor;
        }
        const auto& [pos, value] = line[cursor];
        if (pos == t) {
            // A negative value leaves what the curve already held; it does not write -1.
            if (value >= 0.0f) {
                curve[k] = value;
            }
            continue;
        }
        // The cursor is at least 1 here. At 0 the node's position would be first, which is not
        // above t, and an equal position was handled above. Since prev_pos < t < pos, the division
        // below never has a zero divisor.
        const auto& [prev_pos, prev_value] = line[cursor - 1];
        if (prev_value >= 0.0f && value >= 0.0f) {
            // The product is formed before the division. Regrouping the terms could change the
            // last bit and break the exact comparison with the loader's readers.
            curve[k] = prev_value + (value - prev_value) * static_cast<float>(t - prev_pos) /
                                        static_cast<float>(int64_t{pos} - prev_pos);
        }
    }
}

using test::AppendVarint;

TEST(CurveLineWireTest, NodeByNodeReadersMatchTheTickByTickRule) {
    // The fixed seed makes each run draw the same lines, so the round number in a failure message
    // is enough to find the case again.
    std::mt19937 random(87);
    // The order here must match that of the curves handed to ReadCurveLinesWire: pitch, energy,
    // volume.
    const int fields[3] = {proto::SingingPattern::kEditedPitchLineFieldNumber,
                           proto::SingingPattern::kEditedEnergyValueLineFieldNumber,
                           proto::SingingPattern::kEditedVolumeLineFieldNumber};
    for (int round = 0; round < 300; ++round) {
        const int real_pos = static_cast<int>(random() % 200) - 100;
        const size_t length = random() % 60 + 1;
        std::array<Nodes, 3> lines;
        // Mostly ascending, sometimes stepping back; values of every kind, -1 and 0 included.
        for (Nodes& line : lines) {
            // Lines start around or before the pattern, so ticks left of the first value get
            // covered too.
            int pos = real_pos - 20 + static_cast<int>(random() % 20);
            const size_t count = random() % 12;
            for (size_t i = 0; i < count; ++i) {
                // About one step in nine goes back by 0 to 14 ticks, the others go ahead by 0 to
                // 9. A step of 0 puts two nodes on one tick. The cast comes before the minus sign
                // because negating the unsigned draw would wrap.
                pos += random() % 9 == 0 ? -static_cast<int>(random() % 15) : static_cast<int>(random() % 10);
                const float values[] = {-1.0f, 0.0f, 0.5f, 1.0f, 60.25f, static_cast<float>(random() % 100)};
                line.emplace_back(pos, values[random() % 6]);
            }
        }
        // The lines' nodes interleaved at random on the wire, with another field between them.
        std::string pattern;
        std::array<size_t, 3> next{};
        while (next[0] < lines[0].size() || next[1] < lines[1].size() || next[2] < lines[2].size()) {
            const size_t l = random() % 3;
            // A line that is used up is drawn again until all three are empty. Nodes of one line
            // keep their order, which the readers depend on, while the lines mix freely.
            if (next[l] == lines[l].size()) {
                continue;
            }
            proto::LineParamNode node;
            node.set_pos(lines[l][next[l]].first);
            node.set_value(lines[l][next[l]].second);
            ++next[l];
            const std::string body = node.SerializeAsString();
            // Tag and length are written by hand because the generated serializer would group each
            // field's nodes together and could not produce this mix.
            AppendVarint(pattern, static_cast<uint64_t>(fields[l]) << 3 | 2);
            AppendVarint(pattern, body.size());
            pattern += body;
            // After about a quarter of the nodes comes a varint field that belongs to no curve,
            // which the wire reader has to step over without losing its place in any line.
            if (random() % 4 == 0) {
                AppendVarint(pattern, static_cast<uint64_t>(proto::SingingPattern::kRealDurFieldNumber) << 3);
                AppendVarint(pattern, 480);
            }
        }
        std::array<QList<float>, 3> from_wire;
        for (QList<float>& curve : from_wire) {
            curve = QList<float>(static_cast<qsizetype>(length), -1.0f);
        }
        ReadCurveLinesWire(pattern, real_pos, {&from_wire[0], &from_wire[1], &from_wire[2]});
        for (size_t l = 0; l < 3; ++l) {
            // Both readers and the reference start from the same all -1 curve, so a tick wrongly
            // filled shows up as well as one wrongly left out.
            std::vector<float> expected(length, -1.0f);
            ReadTickByTick(lines[l], real_pos, expected);
            QList<float> from_message(static_cast<qsizetype>(length), -1.0f);
            ReadCurveLine(FromNodes(lines[l]), real_pos, from_message);
            ASSERT_EQ(std::vector<float>(from_message.begin(), from_message.end()), expected) << "round " << round;
            ASSERT_EQ(std::vector<float>(from_wire[l].begin(), from_wire[l].end()), expected) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace zerlin
