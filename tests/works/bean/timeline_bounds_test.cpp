// The bar arithmetic and the note checks at the edges of what a file may hold, and beyond.
// Run under UBSan: any signed overflow aborts the test.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <ostream>
#include <vector>

#include "works/bean/debug_messages.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/track.h"
#include "works/bean/work.h"

namespace zerlin {
namespace {

struct SignatureRow {
    int bar;
    int numerator;
    int denominator;
};

struct BoundsCase {
    const char* name;
    std::vector<SignatureRow> signatures;
    // Expected at a few ticks inside the accepted range; empty where only "no overflow" is asked.
    std::vector<std::pair<int, int>> bar_of_tick;
};
void PrintTo(const BoundsCase& c, std::ostream* os) { *os << c.name; }

// The longest work a file may describe, in ticks (an hour at 400 BPM).
constexpr int kLongestWork = 11520000;

class BarArithmeticBoundsTest : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(BarArithmeticBoundsTest, StaysDefinedAndMonotonic) {
    const BoundsCase& c = GetParam();
    Work work;
    work.AddTempo(0, 400.0f);
    work.set_duration(kLongestWork);
    for (const SignatureRow& s : c.signatures) {
        work.AddBeat(s.bar, s.numerator, s.denominator);
    }
    work.AddTone(0, QStringLiteral("C大调"));

    for (const auto& [tick, bar] : c.bar_of_tick) {
        EXPECT_EQ(work.GetBarIndexByTick(tick), bar) << "tick " << tick;
        EXPECT_LE(work.GetBarStartTick(bar), tick) << "bar " << bar;
    }
    const std::vector<int> ticks = {INT_MIN, -1, 0, 1, kLongestWork - 1, kLongestWork, INT_MAX - 1, INT_MAX};
    int previous_bar = INT_MIN;
    for (const int tick : ticks) {
        const int bar = work.GetBarIndexByTick(tick);
        if (tick >= 0) {  // before tick 0 no signature is in force and the bar reads 0
            EXPECT_GE(bar, previous_bar) << "bars go back at tick " << tick;
            previous_bar = bar;
        }
        EXPECT_NE(work.GetBeatByTick(tick), nullptr);
        work.GetToneByTick(tick);
        work.GetBarStartTick(tick);  // any int as a bar
    }
    for (int i = 0; i < work.GetBeatCount(); ++i) {
        const auto beat = work.GetBeat(i);
        EXPECT_GE(work.GetBarTicks(beat), 1);
        EXPECT_GE(work.GetSnapTicks(beat), 1);
        EXPECT_GE(work.GetBeatStartTick(beat), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BarArithmeticBoundsTest,
    ::testing::Values(
        // Largest bar an editor makes: 32 whole notes, 61440 ticks.
        BoundsCase{"LongestBar", {{0, 32, 1}}, {{0, 0}, {61439, 0}, {61440, 1}, {kLongestWork, kLongestWork / 61440}}},
        // Shortest: one sixteenth, 120 ticks, so the most bars.
        BoundsCase{"ShortestBar", {{0, 1, 16}}, {{kLongestWork, kLongestWork / 120}}},
        // A signature starting as late as a file may put one (bar 187 of 32/1 starts at 11,489,280).
        BoundsCase{"LastSignatureAtTheEnd",
                   {{0, 32, 1}, {187, 1, 16}},
                   {{11489279, 186}, {11489280, 187}, {kLongestWork, 187 + (kLongestWork - 11489280) / 120}}},
        // Beyond the accepted range: only defined results are asked for.
        BoundsCase{"HugeNumerator", {{0, 134217728, 4}}, {{0, 0}, {kLongestWork, 0}}},
        BoundsCase{"MaxNumeratorWholeNotes", {{0, INT_MAX, 1}}, {}},
        BoundsCase{"SignatureAtTheLastBar", {{0, 4, 4}, {INT_MAX, INT_MAX, 1}}, {}},
        BoundsCase{"NegativeBars", {{INT_MIN, 4, 4}, {-1, 7, 8}, {INT_MAX, 3, 4}}, {}},
        BoundsCase{"ManyHugeSignatures",
                   {{0, INT_MAX, 1}, {1 << 20, INT_MAX, 1}, {1 << 25, INT_MAX, 1}, {1 << 30, INT_MAX, 1}},
                   {}}),
    [](const auto& info) { return info.param.name; });

// Tick sums near the ends of int used to overflow while notes were checked and breaths measured.
TEST(NoteCheckBoundsTest, PositionsNearTheEndsOfIntAreCheckedWithoutOverflow) {
    struct Row {
        int real_pos, play_pos, play_dur, start, width;
    };
    const Row rows[] = {
        {INT_MAX - 10, 0, INT_MAX, 0, 480},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {INT_MIN, 0, 100, INT_MIN, 1},
        {0, 0, 1000, INT_MAX - 100, 480},
    };
    for (const Row& r : rows) {
        Work work;
        work.AddTempo(0, 120.0f);
        auto track = std::make_shared<SingTrack>();
        auto pattern = std::make_shared<SingPattern>(QString(), r.real_pos, 0, r.play_pos, r.play_dur);
        pattern->AddNote(std::make_shared<Note>(r.start, r.width, 60));
        pattern->AddNote(std::make_shared<Note>(r.start, r.width, 60));
        track->AddPattern(pattern);
        work.AddTrack(track);

        work.CheckAllPatternNotes();
        work.ApplyAutoBreath();
        work.GetSongEndSeconds();
        work.GetPatternTimeRange();
        // The same note twice always overlaps, whatever the sums.
        EXPECT_EQ(pattern->GetNote(1)->state(), Note::kStateOverlap) << r.real_pos << " " << r.start;
    }
    // In range, the 64-bit sums give the plain answer: a note past the played end is outside it.
    Work work;
    work.AddTempo(0, 120.0f);
    auto pattern = std::make_shared<SingPattern>(QString(), 1000, 0, 0, 480);
    pattern->AddNote(std::make_shared<Note>(0, 480, 60));
    pattern->AddNote(std::make_shared<Note>(480, 480, 60));
    work.CheckPatternNotes(pattern);
    EXPECT_EQ(pattern->GetNote(0)->state(), Note::kStateValid);
    EXPECT_EQ(pattern->GetNote(1)->state(), Note::kStateOutsidePlayRange);
}

TEST(TimeConversionBoundsTest, AnyTickOrTimeConvertsToADefinedValue) {
    Work work;
    work.AddTempo(0, 30.0f);
    work.AddTempo(INT_MAX, 400.0f);
    for (const int tick : {INT_MIN, -1, 0, INT_MAX}) {
        EXPECT_FALSE(std::isnan(work.TickToSecond(tick))) << tick;
    }
    EXPECT_EQ(work.SecondToTick(1e300), INT_MAX);
    EXPECT_EQ(work.SecondToTick(-1e300), INT_MIN);
    EXPECT_EQ(work.SecondToTick(1.0), 240);  // 30 BPM: 240 ticks a second
}

// A null point or track used to be dereferenced; now it is refused with a log line.
TEST(NullInputTest, PointQueriesAndTrackListsRefuseNull) {
    Work work;
    work.AddTempo(0, 120.0f);
    work.AddBeat(0, 4, 4);
    work.AddTone(0, QStringLiteral("-"));
    work.AddMark(0, QStringLiteral("a"));
    {
        test::DebugMessages messages;
        EXPECT_FALSE(work.HasTempoAt(nullptr));
        EXPECT_FALSE(work.HasBeatAt(nullptr));
        EXPECT_FALSE(work.HasToneAt(nullptr));
        EXPECT_FALSE(work.HasMarkAt(nullptr));
        EXPECT_EQ(messages.lines().size(), 4);
    }
    work.AddTrack(nullptr);
    work.InsertTrack(0, nullptr);
    EXPECT_EQ(work.GetTrackCount(), 0);
    // Everything that walks the track list still works.
    EXPECT_TRUE(work.GetSingTracks().isEmpty());
    EXPECT_TRUE(work.GetAllPatternIds().isEmpty());
    EXPECT_FALSE(work.IsTrackSilenced(std::make_shared<SingTrack>()));
}

}  // namespace
}  // namespace zerlin
