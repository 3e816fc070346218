/*
 * Runs the gain, pan and mixer nodes on constant-valued blocks, so each expected sample is a plain
 * product or sum of gains, and then exercises the hook slot that carries meter levels. LevelProbe
 * occupies the shared level slot for its lifetime, so a test builds it before the first block it
 * wants to observe. The closing tests drive the slots directly, including a clear that races a
 * callable still running on another thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "audio/nodes/gain_node.h"
#include "audio/nodes/mixer.h"
#include "audio/nodes/panorama_node.h"
#include "audio/sdk/engine_hooks.h"
#include "audio/support/realtime_guard.h"

namespace {

juce::AudioBuffer<float> Filled(int channels, int n, float value) {
    juce::AudioBuffer<float> b(channels, n);
    for (int ch = 0; ch < channels; ++ch) {
        juce::FloatVectorOperations::fill(b.getWritePointer(ch), value, n);
    }
    return b;
}

// Catches the last level a node reported, without allocating in the hook.
struct LevelProbe {
    LevelProbe() {
        audio::hooks::level = [this](int id, float l, float r) {
            node = id;
            left = l;
            right = r;
            ++calls;
        };
    }
    // The installed callable holds a pointer to this probe, so the slot has to be emptied before
    // the members go away.
    ~LevelProbe() { audio::hooks::level = nullptr; }
    // -1 means nothing was reported yet; it cannot be mistaken for a report, because HookLevel
    // drops negative ids.
    std::atomic<int> node{-1};
    std::atomic<float> left{0};
    std::atomic<float> right{0};
    std::atomic<int> calls{0};
};

struct GainCase {
    float asked;
    float stored;
};
class GainClampTest : public ::testing::TestWithParam<GainCase> {};

TEST_P(GainClampTest, StoresTheGainWithin0To2AndAppliesIt) {
    audio::GainNode node;
    node.setGain(GetParam().asked);
    EXPECT_FLOAT_EQ(node.getGain(), GetParam().stored);
    auto block = Filled(2, 64, 0.5f);
    juce::MidiBuffer midi;
    node.processBlock(block, midi);
    // The last frame of the second channel shows that the gain reaches the end of the block.
    // Asking for 2.5 stores 2.0, so 0.5 comes out as 1.0.
    EXPECT_FLOAT_EQ(block.getSample(1, 63), 0.5f * GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Gains, GainClampTest,
                         ::testing::Values(GainCase{2.5f, 2.0f}, GainCase{-0.1f, 0.0f}, GainCase{0.8f, 0.8f}));

struct PanCase {
    float pan;
    float left;
    float right;
};
class PanTest : public ::testing::TestWithParam<PanCase> {};

TEST_P(PanTest, OneSideStaysFullWhileTheOtherFalls) {
    audio::PanoramaNode node;
    node.setPan(GetParam().pan);
    EXPECT_FLOAT_EQ(node.getLeftGain(), GetParam().left);
    EXPECT_FLOAT_EQ(node.getRightGain(), GetParam().right);
}

INSTANTIATE_TEST_SUITE_P(Pans, PanTest,
                         ::testing::Values(PanCase{10, 0, 1}, PanCase{-10, 1, 0}, PanCase{0, 1, 1}, PanCase{15, 0, 1},
                                           PanCase{5, 0.5f, 1}, PanCase{-2.5f, 1, 0.75f}));

TEST(PanoramaNodeTest, AppliesPanTimesGainPerChannel) {
    audio::PanoramaNode node;
    node.setPan(5);
    node.setGain(0.8f);
    node.setPan(std::nanf(""));  // ignored
    auto block = Filled(2, 128, 1.0f);
    juce::MidiBuffer midi;
    node.processBlock(block, midi);
    // Pan 5 halves the left side, so 0.5 * 0.8 = 0.4, while the right side gets the gain alone. A
    // NaN that replaced the pan would fail here, since NaN equals nothing.
    EXPECT_FLOAT_EQ(block.getSample(0, 7), 0.4f);
    EXPECT_FLOAT_EQ(block.getSample(1, 7), 0.8f);
}

TEST(PanoramaNodeTest, MeterReadsTheLevelBeforeTheMuteUnderTheTrackId) {
    LevelProbe probe;
    audio::PanoramaNode node;
    node.setTrackId(7);
    node.setMute(true);
    juce::MidiBuffer midi;
    // Two blocks at 1.0 then 49 at 0.5: the window (51 blocks) averages all of them.
    for (int i = 0; i < 51; ++i) {
        auto block = Filled(2, 32, i < 2 ? 1.0f : 0.5f);
        node.processBlock(block, midi);
        // The output is silent from the first muted block on, so the levels checked below can only
        // come from the signal ahead of the mute.
        EXPECT_EQ(block.getMagnitude(0, 32), 0.0f);
    }
    EXPECT_EQ(probe.node, 7);
    // The meter averages squares, not levels: (2 + 12.25) / 51 is about 0.279, whose root is about
    // 0.529.
    EXPECT_NEAR(probe.left, std::sqrt((2 * 1.0 + 49 * 0.25) / 51.0), 1e-6);
    // Once the louder blocks leave the window only the 0.5 remains.
    for (int i = 0; i < 2; ++i) {
        auto block = Filled(2, 32, 0.5f);
        node.processBlock(block, midi);
    }
    EXPECT_NEAR(probe.left, 0.5f, 1e-6);
    EXPECT_NEAR(probe.right, 0.5f, 1e-6);
}

TEST(MixerTest, SumsEvenInputsLeftAndOddInputsRight) {
    audio::Mixer mixer;
    EXPECT_EQ(mixer.getTotalNumInputChannels(), 20);
    EXPECT_EQ(mixer.getTotalNumOutputChannels(), 2);
    auto block = Filled(20, 64, 1.0f);
    // Channel 1 is halved here and the loop takes 3 to 19, which leaves the even inputs at 1.0.
    // Ten evens then sum to 10 and ten odds to 5.
    block.applyGain(1, 0, 64, 0.5f);  // odd inputs carry 0.5
    for (int ch = 3; ch < 20; ch += 2) {
        block.applyGain(ch, 0, 64, 0.5f);
    }
    juce::MidiBuffer midi;
    mixer.processBlock(block, midi);
    EXPECT_FLOAT_EQ(block.getSample(0, 0), 10.0f);
    EXPECT_FLOAT_EQ(block.getSample(1, 63), 5.0f);
}

TEST(MixingNodesTest, BlocksNeitherAllocateNorWait) {
    LevelProbe probe;
    audio::GainNode gain;
    audio::PanoramaNode panorama;
    audio::Mixer mixer;
    auto stereo = Filled(2, 8192, 0.5f);
    auto wide = Filled(20, 8192, 0.5f);
    juce::MidiBuffer midi;
    // The scope opens after the nodes and buffers exist, so their own allocations stay out of the
    // counts.
    audio::test::RealtimeScope scope;
    gain.processBlock(stereo, midi);
    panorama.processBlock(stereo, midi);
    mixer.processBlock(wide, midi);
    EXPECT_EQ(scope.Counts().allocations, 0);
    EXPECT_EQ(scope.Counts().blockingLocks, 0);
}

TEST(HookSlotTest, EmptySlotsReturnAtOnceAndNegativeNodeIdsAreDropped) {
    audio::HookPosition(1.0);  // nothing installed
    audio::HookLevel(3, 0.1f, 0.2f);
    LevelProbe probe;
    audio::HookLevel(-1, 0.1f, 0.2f);
    EXPECT_EQ(probe.calls, 0);
    // 0 is the lowest id that gets through.
    audio::HookLevel(0, 0.1f, 0.2f);
    EXPECT_EQ(probe.calls, 1);
    audio::hooks::level = nullptr;
    EXPECT_FALSE(audio::hooks::level.IsSet());
    audio::HookLevel(0, 0.1f, 0.2f);
    EXPECT_EQ(probe.calls, 1);
}

// The level hook captures the meter's owner: clearing it must wait out a call already running on
// the audio thread, or the owner is freed under that call.
TEST(HookSlotTest, ClearingWaitsForACallStillRunning) {
    audio::HookSlot<void(int)> slot;
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    slot = [&](int) {
        inside.store(true);
        while (!release.load()) {
            std::this_thread::yield();
        }
        finished.store(true);
    };
    std::thread audio_thread([&] { slot.Invoke(1); });
    // Without this wait the clear could run before the call has begun and would have nothing to
    // wait for.
    while (!inside.load()) {
        std::this_thread::yield();
    }
    std::atomic<bool> cleared{false};
    std::thread clearer([&] {
        slot = nullptr;
        // Reads finished right after the clear returns, so cleared becomes true only if the
        // callable had already run to its end.
        cleared.store(finished.load());
    });
    // Gives the clearer time to reach the assignment while the callable is still held in its loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release.store(true);
    clearer.join();
    audio_thread.join();
    EXPECT_TRUE(cleared.load()) << "the clear returned while the old callable was still running";
    int calls = 0;
    // A cleared slot must accept a new callable and run it.
    slot = [&](int) { ++calls; };
    slot.Invoke(2);
    EXPECT_EQ(calls, 1);
}

}  // namespace
