/*
 * Tests the defaults of singing, audio and master tracks, the way a track stamps, finds and
 * releases its patterns, and the palette that hands out track colours. A pattern is identified by
 * its own address, which is stored in its id when it is added, along with a pointer to its owner
 * and, on a singing track, the singer. The palette is a process-wide singleton with one counter
 * per key, so its tests destroy it before and after each run to keep counts from carrying over.
 */
#include <gtest/gtest.h>

#include <QMap>

#include <thread>
#include <vector>

#include "log_capture.h"
#include "works/bean/audio_pattern.h"
#include "works/bean/audio_track.h"
#include "works/bean/master_track.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/track_color_palette.h"

namespace zerlin {
namespace {

// Converting to the base Pattern first gives one address per pattern, whatever type the caller
// holds. This is the number FindPattern is given.
qint64 AddressOf(const std::shared_ptr<Pattern>& p) { return reinterpret_cast<qint64>(p.get()); }

TEST(TrackTest, NewTracksHaveTheirDefaults) {
    auto sing = std::make_shared<SingTrack>(QStringLiteral("#8E9CB6"), QStringLiteral("singer-a"));
    EXPECT_EQ(sing->type(), 1);
    EXPECT_EQ(sing->color(), QStringLiteral("#8E9CB6"));
    EXPECT_EQ(sing->singer_id(), QStringLiteral("singer-a"));
    EXPECT_FLOAT_EQ(sing->volume(), 0.7f);
    EXPECT_EQ(sing->pan(), 0.f);
    EXPECT_FALSE(sing->mute());
    EXPECT_FALSE(sing->solo());
    EXPECT_FALSE(sing->is_reverb_open());
    EXPECT_EQ(sing->reverb_type(), 0);
    EXPECT_FLOAT_EQ(sing->reverb_db(), -18.f);
    EXPECT_FALSE(sing->is_rap_track());
    EXPECT_TRUE(sing->IsEmpty());
    EXPECT_EQ(sing->engine_track_id(), -1);
    EXPECT_TRUE(SingTrack().singer_id().isEmpty());

    // Held through the base type so that the casts below check the class relations at run time.
    std::shared_ptr<Track> audio = std::make_shared<AudioTrack>();
    EXPECT_EQ(audio->type(), 0);
    EXPECT_EQ(audio->color(), QStringLiteral("#50B9FA"));
    EXPECT_NE(std::dynamic_pointer_cast<PatternTrack>(audio), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<SingTrack>(audio), nullptr);

    EXPECT_FLOAT_EQ(MasterTrack().volume(), 1.f);
}

TEST(TrackTest, AddPatternStampsIdentityAndSinger) {
    SingTrack track(QStringLiteral("#8E9CB6"), QStringLiteral("singer-a"));
    auto pattern = std::make_shared<SingPattern>(0, 1920);
    track.AddPattern(pattern);

    EXPECT_EQ(pattern->owner(), &track);
    EXPECT_EQ(pattern->pattern_id().pattern_ptr_id(), AddressOf(pattern));
    EXPECT_EQ(pattern->singer_id(), QStringLiteral("singer-a"));
    EXPECT_EQ(track.GetPatternCount(), 1);
    EXPECT_EQ(track.GetPattern(0), pattern);

    // A null pattern is logged and skipped, so the count has to stay at 1.
    test::LogCapture log;
    track.AddPattern(nullptr);
    EXPECT_EQ(track.GetPatternCount(), 1);
    EXPECT_TRUE(
        log.Contains(google::GLOG_INFO, "zerlin::PatternTrack::AddPattern pattern is nullptr"));
}

TEST(TrackTest, AudioPatternsKeepTheirIdentityAndOrder) {
    AudioTrack track;
    auto a = std::make_shared<AudioPattern>(QStringLiteral("a.wav"), QString(), 0, 100, 0, 100);
    auto b = std::make_shared<AudioPattern>(QStringLiteral("b.wav"), QString(), 100, 100, 0, 100);
    track.AddPattern(a);
    track.AddPattern(b);
    track.AddPattern(a);  // duplicates are not checked
    EXPECT_EQ(track.GetPatternCount(), 3);
    // The list now reads a, b, a, so b keeps index 1.
    EXPECT_EQ(track.GetPatternIndex(b), 1);
    EXPECT_EQ(a->owner(), &track);
}

TEST(TrackTest, RemovedPatternKeepsItsIdentityForUndo) {
    SingTrack track(QStringLiteral("#8E9CB6"), QStringLiteral("s"));
    std::shared_ptr<Pattern> pattern = std::make_shared<SingPattern>(0, 1920);
    track.AddPattern(pattern);
    const PatternID before = pattern->pattern_id();

    EXPECT_TRUE(track.RemovePattern(pattern));
    EXPECT_FALSE(track.RemovePattern(pattern));
    EXPECT_TRUE(track.IsEmpty());
    EXPECT_EQ(track.GetPatternIndex(pattern), -1);
    // Removal leaves the id and owner as they were, so anything that noted the id earlier can
    // still match the pattern once it is put back.
    EXPECT_EQ(pattern->pattern_id(), before);
    EXPECT_EQ(pattern->owner(), &track);
}

TEST(TrackTest, SetSingerReachesEveryPattern) {
    SingTrack track(QStringLiteral("#8E9CB6"), QStringLiteral("old"));
    std::vector<std::shared_ptr<SingPattern>> patterns;
    for (int i = 0; i < 3; ++i) {
        patterns.push_back(std::make_shared<SingPattern>(i * 1920, 1920));
        track.AddPattern(patterns.back());
    }
    // Each pattern holds a singer id of its own, taken when it was added, so a change on the track
    // has to be pushed to the patterns already in it.
    track.SetSinger(QStringLiteral("new"));
    EXPECT_EQ(track.singer_id(), QStringLiteral("new"));
    for (const auto& p : patterns) {
        EXPECT_EQ(p->singer_id(), QStringLiteral("new"));
    }
}

TEST(TrackTest, FindPatternByAddress) {
    SingTrack track(QStringLiteral("#8E9CB6"), QStringLiteral("s"));
    SingTrack other(QStringLiteral("#FEC37D"), QStringLiteral("s"));
    {
        // The inner scope ends this capture before the second one starts, so the two never
        // overlap.
        test::LogCapture log;
        EXPECT_EQ(track.FindPattern(1234), nullptr);
        EXPECT_TRUE(log.Contains(google::GLOG_ERROR, "Pattern list is empty "));
    }
    std::shared_ptr<Pattern> mine = std::make_shared<SingPattern>(0, 1920);
    std::shared_ptr<Pattern> theirs = std::make_shared<SingPattern>(0, 1920);
    track.AddPattern(mine);
    other.AddPattern(theirs);
    EXPECT_EQ(track.FindPattern(AddressOf(mine)), mine);

    test::LogCapture log;
    // Both patterns are alive, so their addresses differ, and the search must stay within this
    // track's own list.
    EXPECT_EQ(track.FindPattern(AddressOf(theirs)), nullptr);
    EXPECT_TRUE(log.Contains(google::GLOG_ERROR,
                             "Cannot found pattern " + std::to_string(AddressOf(theirs))));
}

class TrackColorPaletteTest : public ::testing::Test {
protected:
    // The palette lives for the process; start every test from fresh counters.
    void SetUp() override { Singleton<TrackColorPalette>::DestroyInstance(); }
    void TearDown() override { Singleton<TrackColorPalette>::DestroyInstance(); }
    // Fetches the instance on each call, so a test can destroy the palette midway and go on with a
    // new one.
    TrackColorPalette& palette() { return *TrackColorPalette::GetInstance(); }
};

TEST_F(TrackColorPaletteTest, SequenceOfOneKeyRunsThirtyColoursThenWraps) {
    std::vector<QString> got;
    for (int i = 0; i < 31; ++i) got.push_back(palette().NextColor(-1));
    EXPECT_EQ(got[0], QStringLiteral("#8E9CB6"));
    EXPECT_EQ(got[1], QStringLiteral("#FEC37D"));
    EXPECT_EQ(got[2], QStringLiteral("#E6FF47"));
    EXPECT_EQ(got[7], QStringLiteral("#50B9FA"));
    // The second full list takes over at index 8 with its first colour, and its colour 7 therefore
    // comes at 8 + 7 = 15. Index 30 is back at the start.
    EXPECT_EQ(got[8], QStringLiteral("#CA7E35"));
    EXPECT_EQ(got[15], QStringLiteral("#50B9FA"));
    EXPECT_EQ(got[29], QStringLiteral("#67EE45"));
    EXPECT_EQ(got[30], QStringLiteral("#8E9CB6"));
    // The 31st call gave out the first colour again, and GetColor returns that latest colour, not
    // the next one.
    EXPECT_EQ(palette().GetColor(-1), QStringLiteral("#8E9CB6"));  // does not advance

    // Another key has a counter of its own.
    EXPECT_EQ(palette().NextColor(5), QStringLiteral("#8E9CB6"));
    // On a key without a counter, GetColor counts as handing out the first colour. The next
    // NextColor(7) therefore gives the second one, unlike key 5, where NextColor came first.
    EXPECT_EQ(palette().GetColor(7), QStringLiteral("#8E9CB6"));
    EXPECT_EQ(palette().NextColor(7), QStringLiteral("#FEC37D"));
}

TEST_F(TrackColorPaletteTest, ColourMenuListsBothFullLists) {
    const QStringList first = palette().GetColorList(false);
    const QStringList second = palette().GetColorList(true);
    ASSERT_EQ(first.size(), 15);
    ASSERT_EQ(second.size(), 15);
    EXPECT_EQ(first.front(), QStringLiteral("#8E9CB6"));
    EXPECT_EQ(second.front(), QStringLiteral("#CA7E35"));
    EXPECT_EQ(first.back(), QStringLiteral("#FF4DD2"));
    EXPECT_EQ(second.back(), QStringLiteral("#FF4DD2"));
    EXPECT_EQ(second.at(7), QStringLiteral("#50B9FA"));
}

TEST_F(TrackColorPaletteTest, ConcurrentCallersShareOneCycleWithoutLosingCounts) {
    // 8 threads x 30 calls = 8 whole cycles; a lost or doubled count would skew the tally.
    constexpr int kThreads = 8;
    std::vector<std::vector<QString>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. Each thread appends only to
        // its own inner vector, so the results need no lock. SetUp destroyed the palette, so the
        // threads may also meet while it is being created.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 30; ++i) seen[t].push_back(palette().NextColor(-1));
        });
    }
    // Every thread has to finish before the results are read and before the palette is destroyed
    // below.
    for (auto& th : threads) th.join();

    QMap<QString, int> tally;
    // The order in which threads draw colours varies from run to run, so counts per colour are
    // compared instead of sequences.
    for (const auto& list : seen)
        for (const QString& c : list) ++tally[c];
    QMap<QString, int> expected;
    Singleton<TrackColorPalette>::DestroyInstance();
    // A colour can come up more than once in a cycle, as #50B9FA does at 7 and 15, so the expected
    // counts come from a serial run on a fresh palette and not from a flat 8 per colour.
    for (int i = 0; i < 30 * kThreads; ++i) ++expected[palette().NextColor(-1)];
    EXPECT_EQ(tally, expected);
}

}  // namespace
}  // namespace zerlin
