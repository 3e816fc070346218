/*
 * Exercises the engine's free-function interface against a real engine that plays to a null
 * device. The fixture creates the engine before each test, and ids then flow downwards: a track id
 * is needed to add a pattern, and both are needed to add a fragment or read outlines. The tests
 * cover the answers given once the engine is destroyed, calls racing that destruction from other
 * threads, real-time playback through the hooks, and the fragment outlines. A test may destroy the
 * engine itself, because the fixture's teardown first checks that one still exists.
 */
#include "audio/sdk/audio_sdk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "audio/support/engine_fixture.h"
#include "audio/support/fragments.h"

namespace {

using audio::test::Constant;
using audio::test::EngineTest;
using audio::test::MakeFragment;
namespace sdk = audio::sdk;

class FlatInterfaceTest : public EngineTest {};

// The ids are taken from a live engine first, so the -1, false and 0 answers further down come
// from the missing engine and not from ids that were never valid.
TEST_F(FlatInterfaceTest, AfterDestroyEveryCallGivesItsStoppedAnswerAndBuildsNothing) {
    const int track = sdk::addTrack(0);
    const int64_t pattern = sdk::addAISingerPattern(track, 0, 1, 0, 1);
    const auto fragment = MakeFragment(Constant(100, 0.5f), rate, 0.0);
    const int64_t fragmentId = sdk::addFragment(track, pattern, fragment);
    ASSERT_GT(fragmentId, 0);

    sdk::destroy();
    EXPECT_FALSE(sdk::exists());
    EXPECT_EQ(sdk::addTrack(0), -1);
    EXPECT_FALSE(sdk::removeTrack(track));
    EXPECT_EQ(sdk::addAISingerPattern(track, 0, 1, 0, 1), -1);
    EXPECT_FALSE(sdk::removeAISingerPattern(track, pattern));
    EXPECT_FALSE(sdk::setAISingerPatternRange(track, pattern, 0, 1, 0, 1));
    EXPECT_EQ(sdk::addFragment(track, pattern, fragment), -1);
    EXPECT_FALSE(sdk::removeFragment(track, pattern, fragmentId));
    EXPECT_EQ(sdk::getSampleRate(), 0);
    EXPECT_EQ(sdk::getMasterNodeId(), 0);
    EXPECT_FALSE(sdk::stop());
    EXPECT_FALSE(sdk::start());
    // These calls return nothing to compare. They must simply come back, and the exists() check
    // after them shows that none of them built a new engine on demand. The second destroy() covers
    // destroying when nothing is left.
    sdk::clearFragments(-1, -1);
    sdk::removeAllTracks();
    sdk::setTrackMute(track, true);
    sdk::MuteAISingerPattern(track, pattern, true);
    sdk::SetVolumeCurve(track, pattern, 0, {0.5f});
    sdk::setMasterVolume(0.5f);
    sdk::setPeakLimiterEnabled(true);
    sdk::setAISingerTrackVolume(track, 0.5f);
    sdk::setAISingerSourceVolume(track, 0.5f);
    sdk::setAISingerPanorama(track, 1.0f);
    sdk::destroy();
    EXPECT_FALSE(sdk::exists());

    // create() is the way back; start() clears the stopped flag.
    ASSERT_TRUE(sdk::create());
    // A created engine still refuses work while the stopped flag is set. The other tests can add
    // tracks without start() because the fixture clears that flag right after create().
    EXPECT_EQ(sdk::addTrack(0), -1);
    ASSERT_TRUE(sdk::start());
    EXPECT_GE(sdk::addTrack(0), 0);
    EXPECT_GT(sdk::getSampleRate(), 0);
}

TEST_F(FlatInterfaceTest, RenderingThreadsRacingDestroyNeverReachADeletedEngine) {
    const int track = sdk::addTrack(0);
    const int64_t pattern = sdk::addAISingerPattern(track, 0, 1, 0, 1);
    const auto fragment = MakeFragment(Constant(100, 0.5f), rate, 0.0);
    std::atomic<bool> stoppedSeen{false};
    std::thread renderer([&] {
        for (int i = 0; i < 20000 && !stoppedSeen; ++i) {
            const int64_t id = sdk::addFragment(track, pattern, fragment);
            // Only -1 means the engine is gone. Until then each fragment is removed again, so they
            // don't pile up over as many as 20000 rounds.
            if (id == -1) {
                stoppedSeen = true;
                break;
            }
            sdk::removeFragment(track, pattern, id);
            sdk::getSampleRate();
        }
    });
    // Gives the renderer time to get into its loop, so that destroy() is likely to land between or
    // during its calls.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    sdk::destroy();
    renderer.join();
    EXPECT_FALSE(sdk::exists());
    EXPECT_EQ(sdk::addFragment(track, pattern, fragment), -1);
}

// The null device pulls blocks in real time on its own thread: the new track's level and the
// transport position reach the hooks from there.
TEST_F(FlatInterfaceTest, NullDevicePlaysTheGraphInRealTime) {
    // -2 matches neither a real track nor addTrack's failure answer of -1, so levels reported
    // before the id is stored are ignored.
    std::atomic<int> trackId{-2};
    std::atomic<float> trackLevel{0.0f};
    std::atomic<double> position{0.0};
    audio::hooks::level = [&](int id, float left, float) {
        if (id == trackId) {
            trackLevel = left;
        }
    };
    audio::hooks::position = [&](double seconds) { position = seconds; };

    ASSERT_TRUE(sdk::start());
    context->startBeat();
    const int track = sdk::addTrack(0);
    trackId = track;
    const int64_t pattern = sdk::addAISingerPattern(track, 0, 60, 0, 60);
    sdk::addFragment(track, pattern, MakeFragment(Constant(static_cast<size_t>(rate) * 5, 0.5f), rate, 0.0));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits until both values have arrived, or five seconds have passed. The level threshold of
    // 0.4 sits just under the fragment's constant 0.5. The checks below repeat both conditions, so
    // a timeout shows which one was missed.
    while ((trackLevel < 0.4f || position < 0.2) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(trackLevel, 0.4f);
    EXPECT_GE(position, 0.2);
    EXPECT_TRUE(sdk::stop());
    // The hooks capture this function's locals by reference, so they must be cleared before it
    // returns.
    audio::hooks::level = nullptr;
    audio::hooks::position = nullptr;
}

TEST_F(FlatInterfaceTest, FragmentOutlinesFollowTheSamplesThePatternHolds) {
    const int track = sdk::addTrack(0);
    const int64_t pattern = sdk::addAISingerPattern(track, 0, 4, 0, 4);
    const size_t second = static_cast<size_t>(rate);
    const int64_t loud = sdk::addFragment(track, pattern, MakeFragment(Constant(second, 0.5f), rate, 0.0));
    // Half a second in steps of 0.01 s gives the 50 peaks expected below. Index 25 lies 0.25 s
    // from either end, well clear of the fades.
    const int64_t soft = sdk::addFragment(track, pattern, MakeFragment(Constant(second / 2, -0.25f), rate, 2.0));
    ASSERT_GT(loud, 0);
    ASSERT_GT(soft, 0);

    const auto outlines = sdk::getFragmentOutlines(track, pattern, 0.01, {});
    ASSERT_EQ(outlines.size(), 2u);
    EXPECT_EQ(outlines[0].id, loud);
    EXPECT_NEAR(outlines[0].startSeconds, 0.0, 1e-6);
    EXPECT_NEAR(outlines[0].endSeconds, 1.0, 1e-3);
    EXPECT_NEAR(outlines[0].stepSeconds, 0.01, 1e-4);
    ASSERT_EQ(outlines[0].peaks.size(), 100u);
    // The decoder's end fades (2048 samples) lower the first and last steps only.
    EXPECT_LT(outlines[0].peaks.front(), 0.3f);
    EXPECT_NEAR(outlines[0].peaks[50], 0.5f, 1e-3);
    EXPECT_EQ(outlines[1].id, soft);
    EXPECT_NEAR(outlines[1].startSeconds, 2.0, 1e-3);
    ASSERT_EQ(outlines[1].peaks.size(), 50u);
    EXPECT_NEAR(outlines[1].peaks[25], 0.25f, 1e-3);  // absolute values

    // A fragment the caller already has comes back without its peaks; a removed one not at all.
    const auto again = sdk::getFragmentOutlines(track, pattern, 0.01, {loud});
    ASSERT_EQ(again.size(), 2u);
    EXPECT_TRUE(again[0].peaks.empty());
    EXPECT_FALSE(again[1].peaks.empty());
    ASSERT_TRUE(sdk::removeFragment(track, pattern, loud));
    const auto left = sdk::getFragmentOutlines(track, pattern, 0.01, {});
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, soft);

    EXPECT_TRUE(sdk::getFragmentOutlines(track, pattern + 1, 0.01, {}).empty());
    EXPECT_TRUE(sdk::getFragmentOutlines(-1, pattern, 0.01, {}).empty());
    sdk::destroy();
    EXPECT_TRUE(sdk::getFragmentOutlines(track, pattern, 0.01, {}).empty());
}

// Outlines are read on a pool thread while rendering threads hand fragments over and take them
// away, and while the engine is destroyed.
TEST_F(FlatInterfaceTest, OutlinesReadWhileFragmentsChangeAndTheEngineGoes) {
    const int track = sdk::addTrack(0);
    const int64_t pattern = sdk::addAISingerPattern(track, 0, 2, 0, 2);
    const auto fragment = MakeFragment(Constant(static_cast<size_t>(rate) / 4, 0.5f), rate, 0.5);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!stop) {
            for (const auto& outline : sdk::getFragmentOutlines(track, pattern, 0.005, {})) {
                // No known ids are passed, so every outline listed must carry peaks, even when its
                // fragment is being added or removed at that moment.
                EXPECT_FALSE(outline.peaks.empty());
            }
            ++reads;
        }
    });
    std::thread renderer([&] {
        for (int i = 0; i < 2000 && !stop; ++i) {
            const int64_t id = sdk::addFragment(track, pattern, fragment);
            if (id == -1) {
                break;
            }
            sdk::removeFragment(track, pattern, id);
        }
    });
    renderer.join();
    // The renderer has already been joined, so this races with the reader alone. The reader is
    // told to stop only afterwards, which keeps it asking for outlines during and after the
    // destruction.
    sdk::destroy();
    stop = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
}

}  // namespace
