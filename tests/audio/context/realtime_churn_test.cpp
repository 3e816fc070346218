// The device thread through graph changes: no heap use while tracks come and go and the device
// changes its block length, and what the audio thread lets go is freed on the engine thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "audio/context/internal/null_audio_io_device.h"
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

TEST_F(RealtimeChurnTest, DeviceCallbacksAllocateNothingWhenTheEngineLoopRunsBetweenEdits) {
    // The engine loop runs JUCE's deferred rebuild of the batched edits; the sequence it makes
    // must not reach the device thread unsized.
    for (int i = 0; i < 2; ++i) {
        SingingTrack();
    }
    sdk::startBeat();
    script->Process(1024);
    RealtimeCounts total;
    for (int i = 0; i < 40; ++i) {
        const int extra = SingingTrack();
        for (int pass = 0; pass < 2; ++pass) {
            sdk::dispatchMessages();
            RealtimeScope scope;
            script->Process(512);
            total.allocations += scope.Counts().allocations;
            total.frees += scope.Counts().frees;
        }
        sdk::removeTrack(extra);
        for (int pass = 0; pass < 2; ++pass) {
            sdk::dispatchMessages();
            RealtimeScope scope;
            script->Process(512);
            total.allocations += scope.Counts().allocations;
            total.frees += scope.Counts().frees;
        }
    }
    EXPECT_EQ(total.allocations, 0);
    EXPECT_EQ(total.frees, 0);
}

TEST_F(RealtimeChurnTest, TheGuardSeesTheGraphResizeItsBuffersAfterARebuild) {
    // JUCE's own render sequence sizes its buffers in its first block, on whichever thread
    // renders it (why the device plays a plan of its own): the guard must see that.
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

/// The null device, keeping the first seconds of what it plays.
struct Capture {
    std::vector<float> left = std::vector<float>(44100 * 8);
    std::atomic<size_t> written{0};
};

class CapturingCallback : public juce::AudioIODeviceCallback {
public:
    CapturingCallback(juce::AudioIODeviceCallback* inner, Capture* capture) : inner_(inner), capture_(capture) {}
    void audioDeviceIOCallbackWithContext(const float* const* in, int numIn, float* const* out, int numOut, int n,
                                          const juce::AudioIODeviceCallbackContext& context) override {
        inner_->audioDeviceIOCallbackWithContext(in, numIn, out, numOut, n, context);
        const size_t at = capture_->written.load(std::memory_order_relaxed);
        const size_t count = std::min(static_cast<size_t>(n), capture_->left.size() - at);
        std::copy(out[0], out[0] + count, capture_->left.begin() + static_cast<std::ptrdiff_t>(at));
        capture_->written.store(at + count, std::memory_order_release);
    }
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override { inner_->audioDeviceAboutToStart(device); }
    void audioDeviceStopped() override { inner_->audioDeviceStopped(); }

private:
    juce::AudioIODeviceCallback* inner_;
    Capture* capture_;
};

class CapturingNullDevice : public NullAudioIODevice {
public:
    CapturingNullDevice(const juce::String& name, Capture* capture) : NullAudioIODevice(name), capture_(capture) {}
    ~CapturingNullDevice() override { close(); }
    void start(juce::AudioIODeviceCallback* callback) override {
        wrapped_ = std::make_unique<CapturingCallback>(callback, capture_);
        NullAudioIODevice::start(wrapped_.get());
    }

private:
    Capture* capture_;
    std::unique_ptr<CapturingCallback> wrapped_;
};

class CapturingNullType : public juce::AudioIODeviceType {
public:
    explicit CapturingNullType(Capture* capture) : juce::AudioIODeviceType("Capturing null"), capture_(capture) {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool input) const override {
        return input ? juce::StringArray() : juce::StringArray("Capture");
    }
    int getDefaultDeviceIndex(bool input) const override { return input ? -1 : 0; }
    int getIndexOfDevice(juce::AudioIODevice* device, bool input) const override {
        return device != nullptr && !input ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice(const juce::String& output, const juce::String&) override {
        return output.isEmpty() || output == "Capture" ? new CapturingNullDevice("Capture", capture_) : nullptr;
    }

private:
    Capture* capture_;
};

// A steady tone on the real-time null device while tracks come and go: the device plays the old
// plan until the new one is handed over, so not one block of the tone goes silent.
TEST(GraphEditsWhilePlaying, AddingAndRemovingTracksLeavesNoSilentBlock) {
    Capture capture;
    AudioContext::useDeviceType([&] { return std::make_unique<CapturingNullType>(&capture); });
    ASSERT_TRUE(sdk::create());
    ASSERT_TRUE(sdk::start());
    const int rate = sdk::getSampleRate();
    ASSERT_EQ(rate, 44100);
    const int tone = sdk::addTrack(0);
    const int64_t pattern = sdk::addAISingerPattern(tone, 0.0, 20.0, 0.0, 20.0);
    sdk::addFragment(tone, pattern, MakeFragment(std::vector<float>(static_cast<size_t>(rate) * 10, 0.25f), rate, 0.0));
    capture.written.store(0);
    sdk::startBeat();
    // The tone begins once the device thread has started the transport, which on a loaded machine
    // under the sanitizers took longer than any fixed wait (0.3 s once): the edits begin once it
    // is heard, and the silence before it is not the edits' doing.
    constexpr float kSilent = 0.01f;
    size_t start = capture.left.size();
    size_t scanned = 0;
    for (int waited = 0; start == capture.left.size() && waited < 3000; ++waited) {
        const size_t now = capture.written.load(std::memory_order_acquire);
        for (; scanned < now && start == capture.left.size(); ++scanned) {
            if (std::abs(capture.left[scanned]) >= kSilent) {
                start = scanned;
            }
        }
        if (start == capture.left.size()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ASSERT_LT(start, capture.left.size()) << "the tone never began";
    for (int i = 0; i < 16; ++i) {
        const int extra = sdk::addTrack(i % 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        sdk::removeTrack(extra);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        sdk::dispatchMessages();
    }
    // The edits may take less than a second on a quiet machine; the device plays on in real time.
    const size_t enough = std::min(start + static_cast<size_t>(rate) * 6 / 5, capture.left.size());
    for (int waited = 0; capture.written.load(std::memory_order_acquire) < enough && waited < 3000; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const size_t written = capture.written.load(std::memory_order_acquire);
    sdk::stopBeat();
    sdk::stop();
    sdk::destroy();
    AudioContext::useDeviceType(nullptr);

    // From the tone's first sample to what was played before the stop.
    ASSERT_GT(written, start + static_cast<size_t>(rate));
    int silentRun = 0;
    int longest = 0;
    size_t longestEnd = 0;
    for (size_t i = start; i < written; ++i) {
        silentRun = std::abs(capture.left[i]) < kSilent ? silentRun + 1 : 0;
        if (silentRun > longest) {
            longest = silentRun;
            longestEnd = i;
        }
    }
    EXPECT_LT(longest, 64) << "a silent stretch in the tone, ending at sample " << longestEnd << " (the tone from "
                           << start << " to " << written << ")";
}

}  // namespace
}  // namespace audio::test
