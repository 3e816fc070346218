// The device thread through graph changes: no heap use while tracks come and go and the device
// changes its block length, and what the audio thread lets go is freed on the engine thread.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "audio/support/engine_fixture.h"
#include "audio/support/fragments.h"
#include "audio/support/realtime_guard.h"

namespace audio::test {
namespace {

class RealtimeChurnTest : public ScriptedEngineTest {
protected:
    /// A singing track with one fragment, which `watch` follows when given.
    int SingingTrack(std::weak_ptr<Fragment>* watch = nullptr) {
        const int id = sdk::addTrack(0);
        const int64_t pattern = sdk::addAISingerPattern(id, 0.0, 4.0, 0.0, 4.0);
        auto fragment = MakeFragment(std::vector<float>(4800, 0.25f), rate, 0.0);
        if (watch != nullptr) {
            *watch = fragment;
        }
        sdk::addFragment(id, pattern, std::move(fragment));
        return id;
    }

    /// Pumps the engine thread until `done` or two seconds pass.
    template <typename Done>
    bool PumpUntil(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            sdk::dispatchMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
};

TEST_F(RealtimeChurnTest, DeviceCallbacksAllocateNothingWhileTracksComeAndGo) {
    for (int i = 0; i < 4; ++i) {
        SingingTrack();
    }
    sdk::startBeat();
    const int sizes[] = {512, 480, 256, 1024, 64, 700};
    // JUCE's device manager grows a scratch buffer of its own the first time the device hands
    // it a longer block than ever before; that is not the graph's and happens once.
    script->Process(1024);
    RealtimeCounts total;
    for (int i = 0; i < 150; ++i) {
        const int extra = SingingTrack();
        {
            RealtimeScope scope;
            script->Process(sizes[i % 6]);
            total.allocations += scope.Counts().allocations;
            total.frees += scope.Counts().frees;
        }
        sdk::removeTrack(extra);
        {
            RealtimeScope scope;
            script->Process(sizes[(i + 3) % 6]);
            total.allocations += scope.Counts().allocations;
            total.frees += scope.Counts().frees;
        }
    }
    EXPECT_EQ(total.allocations, 0);
    EXPECT_EQ(total.frees, 0);
    // The blocks were really rendered: the singing reached the device.
    sdk::seek(0.05);
    script->Process(512);  // what was rendered before the seek
    script->Process(512);
    EXPECT_GT(std::abs(script->left[256]), 0.1f);
}

TEST_F(RealtimeChurnTest, TheGuardSeesTheGraphResizeItsBuffersAfterARebuild) {
    // Without the player's dry block, the first block after a rebuild sizes JUCE's buffers on
    // whichever thread renders it: the guard must see that.
    SingingTrack();
    auto& graph = context->getGraph();
    sdk::stop();
    graph.setPlayConfigDetails(0, 2, rate, 512);
    graph.prepareToPlay(rate, 512);
    juce::AudioBuffer<float> block(2, 512);
    juce::MidiBuffer midi;
    RealtimeScope scope;
    graph.processBlock(block, midi);
    EXPECT_GT(scope.Counts().allocations, 0);
}

TEST_F(RealtimeChurnTest, ClearedFragmentsAreFreedOnceTheAudioThreadHasLetGo) {
    std::weak_ptr<Fragment> watch;
    const int id = SingingTrack(&watch);
    sdk::startBeat();
    script->Process(512);
    sdk::clearFragments(id, -1);
    script->Process(512);
    // The audio thread has swapped in the empty list; the old one waits for the engine thread.
    EXPECT_FALSE(watch.expired());
    sdk::dispatchMessages();
    EXPECT_TRUE(watch.expired());
}

TEST_F(RealtimeChurnTest, RemovedTrackIsFreedWithoutAnyLaterEdit) {
    std::weak_ptr<Fragment> watch;
    const int id = SingingTrack(&watch);
    sdk::startBeat();
    script->Process(512);
    ASSERT_TRUE(sdk::removeTrack(id));
    script->Process(512);
    EXPECT_TRUE(PumpUntil([&] { return watch.expired(); }));
}

}  // namespace
}  // namespace audio::test
