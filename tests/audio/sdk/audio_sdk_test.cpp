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
            if (id == -1) {
                stoppedSeen = true;
                break;
            }
            sdk::removeFragment(track, pattern, id);
            sdk::getSampleRate();
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    sdk::destroy();
    renderer.join();
    EXPECT_FALSE(sdk::exists());
    EXPECT_EQ(sdk::addFragment(track, pattern, fragment), -1);
}

// The null device pulls blocks in real time on its own thread: the new track's level and the
// transport position reach the hooks from there.
TEST_F(FlatInterfaceTest, NullDevicePlaysTheGraphInRealTime) {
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
    while ((trackLevel < 0.4f || position < 0.2) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(trackLevel, 0.4f);
    EXPECT_GE(position, 0.2);
    EXPECT_TRUE(sdk::stop());
    audio::hooks::level = nullptr;
    audio::hooks::position = nullptr;
}

}  // namespace
