/*
 * Tests a Work's timeline lists (tempo points, time signatures, keys and markers) and the
 * conversions between ticks, seconds and bars that read them. The expected numbers rest on 480
 * ticks per quarter note, so 120 bpm runs at 960 ticks per second and a 4/4 bar takes 1920 ticks.
 * Tempo points and markers are placed by tick, while signatures and keys are placed by bar index.
 * The lists are sorted on insert, so an index in a check means sorted order, not the order of the
 * Add calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "works/bean/work.h"
#include "works/bean/debug_messages.h"

namespace zerlin {
namespace {

using test::DebugMessages;

// Adds the points in the order given, so a caller can pass them unsorted to exercise insertion.
// The result of AddTempo is ignored, so a repeated tick would silently leave its point out.
std::shared_ptr<Work> WorkWithTempos(std::initializer_list<std::pair<int, float>> points) {
    auto work = std::make_shared<Work>();
    for (const auto& [tick, bpm] : points) {
        work->AddTempo(tick, bpm);
    }
    return work;
}

// ==== Tempo

TEST(TempoConversionTest, SecondTempoPointStartsWhereTheFirstLeavesOff) {
    auto work = WorkWithTempos({{0, 120.0f}, {1920, 60.0f}});
    ASSERT_EQ(work->GetTempoCount(), 2);
    // The first 1920 ticks run at 960 per second, so the second point starts at 2.0 s. Tick 2400
    // lies 480 ticks further on at 480 per second, which adds 1.0 s.
    EXPECT_EQ(work->GetTempo(1)->start_second(), 2.0);
    EXPECT_EQ(work->TickToSecond(2400), 3.0);
    EXPECT_EQ(work->SecondToTick(3.0), 2400);
    EXPECT_EQ(work->TickToSecond(1920), 2.0);
    EXPECT_EQ(work->SecondToTick(1.0), 960);
}

TEST(TempoConversionTest, NegativeTimesUseTheFirstTempoAndTruncate) {
    auto work = WorkWithTempos({{0, 120.0f}, {1920, 60.0f}});
    EXPECT_EQ(work->TickToSecond(-480), -0.5);
    EXPECT_EQ(work->SecondToTick(-0.5), -480);
    // -0.0001 * 960 is -0.096 ticks, which is cut toward zero and not down to -1.
    EXPECT_EQ(work->SecondToTick(-0.0001), 0);
    // Positive times round to nearest, halves away from zero.
    EXPECT_EQ(work->SecondToTick(0.5 / 960.0), 1);
    EXPECT_EQ(work->SecondToTick(0.49 / 960.0), 0);
}

// 97.3 has no exact float value, so its expected rate repeats bpm / 60 * 480 in float and widens
// only at the end. The same sum in double could differ in the last bits and fail the exact
// comparison.
TEST(TempoConversionTest, TickRateIsComputedInSinglePrecision) {
    // The first element names std::pair so that the element type can be deduced; the bare braces
    // after it then convert to that type.
    for (const auto& [bpm, rate] : {std::pair{120.0f, 960.0}, {60.0f, 480.0}, {133.0f, 1064.0},
                                    {97.3f, static_cast<double>(97.3f / 60.0f * 480.0f)}}) {
        EXPECT_EQ(Tempo(0, bpm).ticks_per_second(), rate) << bpm;
    }
}

TEST(TempoListTest, RefusesASecondPointAtATakenTick) {
    auto work = WorkWithTempos({{0, 120.0f}, {1920, 60.0f}});
    EXPECT_FALSE(work->AddTempo(1920, 90.0f));
    EXPECT_EQ(work->GetTempoCount(), 2);
    EXPECT_EQ(work->GetTempo(1)->bpm(), 60.0f);
}

TEST(TempoListTest, InsertOutOfOrderKeepsListSortedAndTimed) {
    // Once sorted, ticks 0 to 960 at 120 bpm take 1.0 s and 960 to 1920 at 240 bpm take 960 / 1920
    // = 0.5 s. The point added first therefore ends up last, starting at 1.5 s.
    auto work = WorkWithTempos({{1920, 60.0f}, {0, 120.0f}, {960, 240.0f}});
    ASSERT_EQ(work->GetTempoCount(), 3);
    EXPECT_EQ(work->GetTempo(0)->pos(), 0);
    EXPECT_EQ(work->GetTempo(1)->start_second(), 1.0);
    EXPECT_EQ(work->GetTempo(2)->start_second(), 1.5);
}

TEST(TempoListTest, ModifyAndRemoveRetimeLaterPoints) {
    auto work = WorkWithTempos({{0, 120.0f}, {1920, 60.0f}, {2400, 90.0f}});
    EXPECT_TRUE(work->ModifyTempo(0, 60.0f));
    // At 60 bpm the first 1920 ticks take 1920 / 480 = 4.0 s instead of 2.0, and the point at 2400
    // moves along with it to 5.0.
    EXPECT_EQ(work->GetTempo(1)->start_second(), 4.0);
    EXPECT_EQ(work->GetTempo(2)->start_second(), 5.0);
    EXPECT_TRUE(work->RemoveTempo(1));
    // The point at 2400 has moved down to index 1. It still starts at 5.0 s because the removed
    // point had the same 60 bpm as the one before it.
    EXPECT_EQ(work->GetTempo(1)->start_second(), 5.0);

    // Capture begins after the successful edits, so it holds just the messages of the failing
    // calls, in call order. With two points left, index 2 is one past the end.
    DebugMessages messages;
    EXPECT_FALSE(work->ModifyTempo(2, 100.0f));
    EXPECT_FALSE(work->RemoveTempo(-1));
    EXPECT_EQ(work->GetTempo(2), nullptr);
    EXPECT_EQ(messages.lines(), (QStringList{"kInvalid argument", "remove tempo invalid index: -1",
                                             "get tempo invalid index: 2"}));
    EXPECT_EQ(work->GetTempoCount(), 2);
}

TEST(TempoListTest, GetTempoByTickFindsThePointInForce) {
    auto work = WorkWithTempos({{480, 120.0f}, {1920, 60.0f}});
    // Before the first point no tempo is in force and the result is null, so a caller has to check
    // it. A point applies from its own tick onward.
    EXPECT_EQ(work->GetTempoByTick(479), nullptr);
    EXPECT_EQ(work->GetTempoByTick(1919)->pos(), 480);
    EXPECT_EQ(work->GetTempoByTick(1920)->pos(), 1920);
}

TEST(TempoConversionTest, EmptyTempoListReadsAs120Bpm) {
    Work work;
    EXPECT_EQ(work.TickToSecond(960), 1.0);
    EXPECT_EQ(work.SecondToTick(-1.0), -960);
}

// The conversions look the tempo point up by binary search; this checks them bit for bit against the
// straightforward scan from the last point down, over many irregular tempo maps.
double ScanTickToSecond(const Work& work, int tick) {
    // Below zero the first tempo is extended backwards, and the point's own pos and start_second
    // play no part.
    if (tick < 0) {
        return static_cast<double>(tick) / work.GetTempo(0)->ticks_per_second();
    }
    for (int i = work.GetTempoCount() - 1; i >= 0; --i) {
        const auto tempo = work.GetTempo(i);
        if (tempo->pos() <= tick) {
            return tempo->start_second() + static_cast<double>(tick - tempo->pos()) / tempo->ticks_per_second();
        }
    }
    // Reached when no point lies at or before the tick. NAN is unequal even to itself, so the
    // comparison fails instead of passing by chance.
    return NAN;
}

int ScanSecondToTick(const Work& work, double seconds) {
    if (seconds < 0) {
        // The cast cuts toward zero while the branch below rounds: -0.9 ticks gives 0, but 0.9
        // gives 1.
        return static_cast<int>(work.GetTempo(0)->ticks_per_second() * seconds);
    }
    for (int i = work.GetTempoCount() - 1; i >= 0; --i) {
        const auto tempo = work.GetTempo(i);
        // A time exactly on a start belongs to the later point, because the scan runs down from
        // the end and accepts equality.
        if (seconds >= tempo->start_second()) {
            return tempo->pos() + static_cast<int>(std::lround(tempo->ticks_per_second() *
                                                               (seconds - tempo->start_second())));
        }
    }
    return -1;
}

TEST(TempoConversionTest, BinarySearchMatchesScanBitForBit) {
    // The fixed seed gives the same engine sequence on each run, so a failing map can be
    // reproduced.
    std::mt19937 random(20240601);
    // A gap of at least 1 keeps the ticks distinct, so no AddTempo is refused as a duplicate.
    std::uniform_int_distribution<int> gap(1, 4000);
    std::uniform_real_distribution<float> bpm(20.0f, 300.0f);
    for (int points : {1, 2, 7, 500}) {
        Work work;
        int tick = 0;
        for (int i = 0; i < points; ++i) {
            work.AddTempo(tick, bpm(random));
            tick += gap(random);
        }
        // Running past the last point covers the open-ended final tempo, and starting at -2000
        // covers the branch below zero.
        const int end = tick + 5000;
        for (int t = -2000; t < end; t += 37) {
            ASSERT_EQ(work.TickToSecond(t), ScanTickToSecond(work, t)) << points << " points, tick " << t;
            // Both on and between point starts.
            const double s = work.TickToSecond(t);
            ASSERT_EQ(work.SecondToTick(s), ScanSecondToTick(work, s)) << points << " points, " << s << " s";
            ASSERT_EQ(work.SecondToTick(s + 0.0007), ScanSecondToTick(work, s + 0.0007));
        }
        for (int i = 0; i < work.GetTempoCount(); ++i) {
            const double start = work.GetTempo(i)->start_second();
            ASSERT_EQ(work.SecondToTick(start), ScanSecondToTick(work, start));
            // The double just below a start must resolve to the previous tempo, which is where an
            // off-by-one in the search would show. For the first point start is 0.0 and nextafter
            // returns 0.0 again.
            ASSERT_EQ(work.SecondToTick(std::nextafter(start, 0.0)),
                      ScanSecondToTick(work, std::nextafter(start, 0.0)));
        }
    }
}

// ==== Time signatures

class SignatureTest : public ::testing::Test {
protected:
    // Arguments are bar index, numerator and denominator. Bars 0 to 3 are 4/4 (1920 ticks each),
    // bars 4 and 5 are 3/4 (1440), and bar 6 onward is 6/8 (1440). The duration lies beyond the
    // ticks looked up, because at the song end a lookup gives the last signature.
    SignatureTest() {
        work_.AddBeat(6, 6, 8);
        work_.AddBeat(0, 4, 4);
        work_.AddBeat(4, 3, 4);
        work_.set_duration(115200);
    }
    Work work_;
};

TEST_F(SignatureTest, SignaturesStartAfterTheBarsBeforeThem) {
    ASSERT_EQ(work_.GetBeatCount(), 3);
    EXPECT_EQ(work_.GetBeatStartTick(work_.GetBeat(0)), 0);
    EXPECT_EQ(work_.GetBeatStartTick(work_.GetBeat(1)), 7680);
    // 7680 + 2 * 1440, for the two 3/4 bars.
    EXPECT_EQ(work_.GetBeatStartTick(work_.GetBeat(2)), 10560);
    // This Beat has the same values as the second signature but is another object, so the match is
    // by identity. The 0 it gives cannot be told from the start of the first signature.
    EXPECT_EQ(work_.GetBeatStartTick(std::make_shared<Beat>(4, 3, 4)), 0);  // not in the list
}

TEST_F(SignatureTest, TicksAndBarsConvertBothWays) {
    const struct {
        int tick;
        int bar;
    } ticks_to_bars[] = {{-5, 0}, {0, 0}, {7679, 3}, {7680, 4}, {9000, 4}, {10000, 5}, {10560, 6}, {12000, 7}};
    // For example, tick 10000 is 2320 past the 3/4 start at 7680, and 2320 / 1440 = 1, so it falls
    // in bar 4 + 1 = 5. A negative tick reads as bar 0.
    for (const auto& c : ticks_to_bars) {
        EXPECT_EQ(work_.GetBarIndexByTick(c.tick), c.bar) << c.tick;
    }
    const struct {
        int bar;
        int tick;
    } bars_to_ticks[] = {{0, 0}, {4, 7680}, {5, 9120}, {6, 10560}, {8, 13440}};
    for (const auto& c : bars_to_ticks) {
        EXPECT_EQ(work_.GetBarStartTick(c.bar), c.tick) << c.bar;
    }
}

TEST_F(SignatureTest, SignatureInForceAtATick) {
    EXPECT_EQ(work_.GetBeatByTick(-100), work_.GetBeat(0));
    EXPECT_EQ(work_.GetBeatByTick(9000), work_.GetBeat(1));
    EXPECT_EQ(work_.GetBeatByTick(10560), work_.GetBeat(2));
    // The shorter song ends before the 3/4 and 6/8 signatures start. Tick 5000 equals the duration
    // and takes the last signature, while 4999 is still looked up by position.
    work_.set_duration(5000);
    EXPECT_EQ(work_.GetBeatByTick(5000), work_.GetBeat(2));  // at the song end: the last, wherever it starts
    EXPECT_EQ(work_.GetBeatByTick(4999), work_.GetBeat(0));
}

TEST_F(SignatureTest, FirstSignatureStartsAtTickZeroWhateverItsBar) {
    Work work;
    work.AddBeat(2, 3, 4);
    work.set_duration(100000);
    EXPECT_EQ(work.GetBeatStartTick(work.GetBeat(0)), 0);
    // Tick 0 is bar 2 here, so tick 1440 is bar 3, and bar 0 lies two 3/4 bars earlier at (0 - 2)
    // * 1440 = -2880.
    EXPECT_EQ(work.GetBarIndexByTick(1440), 3);
    EXPECT_EQ(work.GetBarStartTick(0), -2880);
}

TEST_F(SignatureTest, InvalidIndexChangesNothing) {
    DebugMessages messages;
    work_.RemoveBeat(3);
    work_.ModifyBeat(-1, 5, 4);
    EXPECT_EQ(work_.GetBeatCount(), 3);
    EXPECT_EQ(messages.lines(), (QStringList{"remove beat invalid index: 3", "modify beat invalid index: -1"}));
    // Bar 4 already has a signature, and a second one at the same bar is refused.
    EXPECT_FALSE(work_.AddBeat(4, 2, 4));
}

TEST(TicksPerBeatTest, TruncatingRuleOverDenominators) {
    Work work;
    // The table fits integer division: 4 / denominator quarters below 4, and 480 / (denominator /
    // 4) from 4 up. So 7 / 4 = 1 still gives 480, and 12 / 4 = 3 gives 160.
    const struct {
        int denominator;
        int ticks;
    } cases[] = {{1, 1920}, {2, 960}, {3, 480}, {4, 480}, {5, 480}, {7, 480}, {8, 240}, {12, 160}, {16, 120}};
    for (const auto& c : cases) {
        EXPECT_EQ(work.GetTicksPerBeat(std::make_shared<Beat>(0, 4, c.denominator)), c.ticks) << c.denominator;
    }
    EXPECT_EQ(work.GetBarTicks(std::make_shared<Beat>(0, 7, 8)), 1680);
    EXPECT_EQ(work.GetBarTicks(std::make_shared<Beat>(0, 6, 8)), 1440);
}

// Fixed: a signature with numerator or denominator 0 (which a file or an import can carry) divided
// by zero in the bar conversions. Such a value now reads as 1 and every conversion stays defined.
TEST(TicksPerBeatTest, SignatureBelowOneNeverDividesByZero) {
    for (const auto& [numerator, denominator] : {std::pair{0, 4}, {4, 0}, {0, 0}, {-3, -2}, {4, 100000}}) {
        Work work;
        work.set_duration(100000);
        work.AddBeat(0, 4, 4);
        work.AddBeat(2, numerator, denominator);
        work.AddBeat(5, 3, 4);
        const auto odd = work.GetBeat(1);
        EXPECT_GE(work.GetBarTicks(odd), 1);
        EXPECT_GE(work.GetSnapTicks(odd), 1);
        // Starting from -1 lets bar 0 pass. After that the bar index must not fall as the tick
        // grows, and a bar must not start after a tick it contains.
        int previous_bar = -1;
        for (int tick = 0; tick < 20000; tick += 240) {
            const int bar = work.GetBarIndexByTick(tick);
            EXPECT_GE(bar, previous_bar) << numerator << "/" << denominator << " tick " << tick;
            previous_bar = bar;
            EXPECT_LE(work.GetBarStartTick(bar), tick);
        }
        // Two 4/4 bars take 3840 ticks, and bars 2 to 4 use the odd signature. For 0/4, read as
        // 1/4, a bar is 480 ticks and bar 5 starts at 5280.
        EXPECT_EQ(work.GetBarStartTick(5), 3840 + 3 * work.GetBarTicks(odd));
    }
    EXPECT_EQ(Work().GetTicksPerBeat(std::make_shared<Beat>(0, 4, 0)), 1920);
}

TEST(SnapTicksTest, GridStepFollowsCellsAndTriplets) {
    // The plain steps fit 1920 / cells held to one beat, and the triplet steps fit 1280 / cells
    // without that cap. With 2 cells in 4/4 the plain step is therefore 480, not 960, while the
    // triplet step is 640.
    const struct {
        int numerator, denominator, cells;
        int plain, triplet;
    } cases[] = {
        {4, 4, 8, 240, 160}, {4, 4, 16, 120, 80}, {4, 4, 4, 480, 320}, {4, 4, 2, 480, 640},
        {4, 4, 12, 160, 106}, {6, 8, 8, 240, 160},
        // Fixed: 0 cells with triplets divided by zero; it now reads as one cell per whole note.
        {4, 4, 0, 480, 1280}, {4, 4, -8, 480, 1280},
        // A step below one tick would be 0; callers divide by it.
        {4, 16, 10000, 1, 1},
    };
    for (const auto& c : cases) {
        Work work;
        const auto beat = std::make_shared<Beat>(0, c.numerator, c.denominator);
        work.set_piano_cells(c.cells);
        EXPECT_EQ(work.GetSnapTicks(beat), c.plain) << c.cells;
        work.set_is_triplets(true);
        EXPECT_EQ(work.GetSnapTicks(beat), c.triplet) << c.cells;
    }
}

// ==== Keys and markers

TEST(KeyListTest, KeyInForceFollowsTheBarOfTheTick) {
    Work work;
    work.AddBeat(0, 4, 4);
    work.AddTone(2, "E大调");
    // Bar 2 in 4/4 starts at tick 3840, so tick 3839 is still in bar 1, where no key has been set
    // yet.
    EXPECT_EQ(work.GetToneByTick(3839), nullptr);
    work.AddTone(0, "-");
    EXPECT_EQ(work.GetToneByTick(3839)->tone(), "-");
    EXPECT_EQ(work.GetToneByTick(3840)->tone(), "E大调");
    // The key added at bar 0 went in front, which moved this one to index 1.
    work.ModifyTone(1, "A小调");
    EXPECT_EQ(work.GetToneByTick(100000)->tone(), "A小调");
    DebugMessages messages;
    work.RemoveTone(2);
    work.ModifyTone(2, "C大调");
    EXPECT_EQ(messages.lines(), (QStringList{"remove tone invalid index: 2", "modify tone invalid argument: 2"}));
}

TEST(MarkListTest, MarksStaySortedAndUnique) {
    Work work;
    EXPECT_TRUE(work.AddMark(960, "副歌"));
    EXPECT_TRUE(work.AddMark(0, "前奏"));
    EXPECT_FALSE(work.AddMark(960, "again"));
    ASSERT_EQ(work.GetMarkCount(), 2);
    EXPECT_EQ(work.GetMark(0)->mark(), "前奏");

    work.GetMark(0)->set_pos(2000);  // an editor moves a point, then sorts
    work.SortMarks();
    EXPECT_EQ(work.GetMark(1)->pos(), 2000);
    EXPECT_TRUE(work.ModifyMark(1, "尾声"));
    // Removing the mark at 960 moves the renamed one down to index 0 and leaves index 1 out of
    // range for the failing calls below.
    EXPECT_TRUE(work.RemoveMark(0));
    EXPECT_EQ(work.GetMark(0)->mark(), "尾声");

    DebugMessages messages;
    EXPECT_FALSE(work.RemoveMark(1));
    EXPECT_FALSE(work.ModifyMark(1, "x"));
    EXPECT_EQ(messages.lines(), (QStringList{"remove mark invalid index: 1", "kInvalid argument"}));
}

TEST(WorkTest, NewWorkHasDefaults) {
    Work work;
    EXPECT_EQ(work.work_id(), -1);
    EXPECT_EQ(work.piano_cells(), 8);
    EXPECT_TRUE(work.is_open_adsorb());
    EXPECT_FALSE(work.is_loop() || work.is_last_play() || work.is_triplets());
    EXPECT_TRUE(work.version().isNull());
    EXPECT_EQ(work.GetTempoCount() + work.GetBeatCount() + work.GetToneCount() + work.GetMarkCount(), 0);
}

}  // namespace
}  // namespace zerlin
