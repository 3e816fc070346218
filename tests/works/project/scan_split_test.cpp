// The load walks a file's bytes once: the scan that counts what the file asks for also splits the
// singing tracks. Its split must be the one SplitCurveLines makes of the same track (the bytes the
// parse gets, the patterns in order, the curves their lines fill), and a track it cannot split
// whole is left to SplitCurveLines.
#include <gtest/gtest.h>

#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <QList>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "works/project/crafted_wire.h"
#include "works/project/internal/curve_line.h"
#include "works/project/internal/model_scan.h"
#include "works/project/internal/track_wire.h"
#include "zerlin_model.pb.h"

namespace zerlin {
namespace {

using test::AppendVarint;
using test::Field;
using test::ModelHead;
using test::SingTrackEntry;
using test::Varint;

constexpr int kLineFields[] = {proto::SingingPattern::kEditedPitchLineFieldNumber,
                               proto::SingingPattern::kEditedEnergyValueLineFieldNumber,
                               proto::SingingPattern::kEditedVolumeLineFieldNumber,
                               proto::SingingPattern::kMergeEnergyValueLineFieldNumber};

std::string Node(int pos, float value) {
    proto::LineParamNode node;
    node.set_pos(pos);
    node.set_value(value);
    return node.SerializeAsString();
}

// A pattern with a note and nodes of every line kind (the stored three and one the loader only
// drops), mostly ascending, sometimes stepping back, with other fields and an unknown one
// between them.
std::string RandomPattern(std::mt19937& random, int real_pos, int real_dur) {
    proto::SingingPattern head;
    head.set_name("p");
    head.set_real_pos(real_pos);
    head.set_real_dur(real_dur);
    head.add_note_list()->set_lyric("la");
    std::string pattern = head.SerializeAsString();
    std::array<int, 4> pos{real_pos, real_pos + 3, real_pos, real_pos + 7};
    const int nodes = static_cast<int>(random() % 40);
    for (int i = 0; i < nodes; ++i) {
        const size_t line = random() % 4;
        pos[line] += random() % 8 == 0 ? -static_cast<int>(random() % 5) : static_cast<int>(random() % 6);
        const float values[] = {-1.0f, 0.0f, 0.5f, 1.0f, 61.5f};
        pattern += Field(kLineFields[line], Node(pos[line], values[random() % 5]));
        if (random() % 6 == 0) {
            pattern += Varint(proto::SingingPattern::kPlayPosFieldNumber, random() % 100);
        }
        if (random() % 9 == 0) {
            pattern += Varint(29, 7);  // a field the schema does not know
        }
    }
    return pattern;
}

std::string RandomTrack(std::mt19937& random) {
    proto::SingingTrack head;
    head.set_name("t");
    head.set_ai_singer_id("singer");
    std::string track = head.SerializeAsString();
    const int patterns = static_cast<int>(random() % 4);
    for (int p = 0; p < patterns; ++p) {
        track += Field(proto::SingingTrack::kPatternListFieldNumber,
                       RandomPattern(random, static_cast<int>(random() % 50), 40 + static_cast<int>(random() % 40)));
        if (random() % 3 == 0) {
            track += Varint(proto::SingingTrack::kIsReverbOpenFieldNumber, 1);
        }
    }
    return track;
}

ModelScan ScanAndSplit(const std::string& file, WireBudget* budget) {
    // In small pieces, so that fields and nodes straddle them.
    google::protobuf::io::ArrayInputStream input(file.data(), static_cast<int>(file.size()), 7);
    return ScanAndSplitModelWire(&input, file.data(), budget);
}

// The three stored curves a split pattern fills, from its decoded nodes or from its bytes.
std::array<QList<float>, 3> Curves(const SplitTrack::Pattern& pattern, int real_pos) {
    std::array<QList<float>, 3> curves;
    for (QList<float>& curve : curves) {
        curve = QList<float>(90, -1.0f);
    }
    if (pattern.decoded) {
        for (size_t c = 0; c < 3; ++c) {
            ReadCurveLine(pattern.nodes[c], real_pos, curves[c]);
        }
    } else {
        ReadCurveLinesWire(pattern.bytes, pattern.ends, real_pos, {&curves[0], &curves[1], &curves[2]});
    }
    return curves;
}

TEST(ScanSplitTest, TheScansSplitIsTheOneSplitCurveLinesMakes) {
    std::mt19937 random(106);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::string> tracks;
        std::string file = ModelHead();
        const int count = 1 + static_cast<int>(random() % 3);
        for (int t = 0; t < count; ++t) {
            tracks.push_back(RandomTrack(random));
            file += SingTrackEntry(tracks.back());
        }
        WireBudget budget;
        const ModelScan scan = ScanAndSplit(file, &budget);
        ASSERT_TRUE(scan.well_formed);
        ASSERT_EQ(scan.track_splits.size(), tracks.size());
        for (size_t t = 0; t < tracks.size(); ++t) {
            ASSERT_TRUE(scan.track_splits[t].has_value());
            const SplitTrack& ours = *scan.track_splits[t];
            const SplitTrack theirs = SplitCurveLines(tracks[t]);
            ASSERT_EQ(ours.without_lines, theirs.without_lines);
            ASSERT_EQ(ours.patterns.size(), theirs.patterns.size());
            proto::SingingTrack parsed;
            ASSERT_TRUE(parsed.ParseFromString(ours.without_lines));
            for (size_t p = 0; p < ours.patterns.size(); ++p) {
                EXPECT_TRUE(ours.patterns[p].decoded);
                const int real_pos = parsed.pattern_list(static_cast<int>(p)).real_pos();
                EXPECT_EQ(Curves(ours.patterns[p], real_pos), Curves(theirs.patterns[p], real_pos)) << "pattern " << p;
            }
        }
    }
}

TEST(ScanSplitTest, ATrackWithABrokenNodeIsLeftToTheLoadersOwnSplit) {
    std::mt19937 random(7);
    const std::string good = RandomTrack(random);
    // A node whose position varint never ends, inside a well-formed line field.
    std::string broken_pattern = RandomPattern(random, 0, 40);
    broken_pattern += Field(kLineFields[0], std::string("\x08\xff", 2));
    const std::string broken = Field(proto::SingingTrack::kPatternListFieldNumber, broken_pattern);
    // And a track whose value comes before its type, which the scan does not look into.
    std::string value_first;
    AppendVarint(value_first, static_cast<uint64_t>(6) << 3 | 2);
    const std::string any = Field(2, good) + Field(1, "type.googleapis.com/zerlin.proto.SingingTrack");
    AppendVarint(value_first, any.size());
    value_first += any;

    const std::string file = ModelHead() + SingTrackEntry(good) + SingTrackEntry(broken) + value_first;
    WireBudget budget;
    const ModelScan scan = ScanAndSplit(file, &budget);
    ASSERT_TRUE(scan.well_formed);
    ASSERT_EQ(scan.track_splits.size(), 3u);
    EXPECT_TRUE(scan.track_splits[0].has_value());
    EXPECT_FALSE(scan.track_splits[1].has_value()) << "a node that does not hold together";
    EXPECT_TRUE(scan.tracks_scanned[1]) << "the wire data itself is whole";
    EXPECT_FALSE(scan.track_splits[2].has_value()) << "not scanned as a track";
    // The plain scan splits nothing.
    google::protobuf::io::ArrayInputStream input(file.data(), static_cast<int>(file.size()));
    WireBudget plain_budget;
    const ModelScan plain = ScanModelWire(&input, &plain_budget);
    for (const auto& split : plain.track_splits) {
        EXPECT_FALSE(split.has_value());
    }
    EXPECT_EQ(plain.tracks_scanned, scan.tracks_scanned);
    EXPECT_EQ(plain_budget.curve_nodes, budget.curve_nodes);
}

}  // namespace
}  // namespace zerlin
