// The device thread with the transport control's hooks installed: a few seconds of real-time
// playback on the null device, meters on, and the device callback neither allocates nor locks.
#include <gtest/gtest.h>

#include <QTest>

#include <atomic>
#include <memory>
#include <set>
#include <vector>

#include "audio/audio_control.h"
#include "audio/client/transport_fixture.h"
#include "audio/context/internal/null_audio_io_device.h"
#include "audio/support/fragments.h"
#include "audio/support/realtime_guard.h"

namespace zerlin::test {
namespace {

using audio::test::RealtimeCounts;
using audio::test::RealtimeScope;

/// What the guarded device saw, summed over its callbacks.
struct GuardTotals {
    std::atomic<bool> calibrating{true};
    std::atomic<int64_t> callbacks{0};
    std::atomic<int64_t> calibrating_callbacks{0};
    std::atomic<int64_t> allocations{0};
    std::atomic<int64_t> frees{0};
    std::atomic<int64_t> locks{0};
    // The device manager's own lock around every callback, learnt while no graph is attached.
    std::atomic<const void*> managerLock{nullptr};
};

/// Runs the null device's callback inside a real-time scope.
class GuardedCallback : public juce::AudioIODeviceCallback {
public:
    GuardedCallback(juce::AudioIODeviceCallback* inner, GuardTotals* totals) : inner_(inner), totals_(totals) {}
    void audioDeviceIOCallbackWithContext(const float* const* in, int numIn, float* const* out, int numOut, int n,
                                          const juce::AudioIODeviceCallbackContext& context) override {
        RealtimeCounts counts;
        {
            RealtimeScope scope;
            inner_->audioDeviceIOCallbackWithContext(in, numIn, out, numOut, n, context);
            counts = scope.Counts();
        }
        if (totals_->calibrating.load()) {
            totals_->calibrating_callbacks += 1;
            if (counts.blockingLocks == 1) {
                totals_->managerLock.store(counts.locks[0]);
            }
            return;
        }
        totals_->callbacks += 1;
        totals_->allocations += counts.allocations;
        totals_->frees += counts.frees;
        totals_->locks += counts.blockingLocks;
    }
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override { inner_->audioDeviceAboutToStart(device); }
    void audioDeviceStopped() override { inner_->audioDeviceStopped(); }

private:
    juce::AudioIODeviceCallback* inner_;
    GuardTotals* totals_;
};

class GuardedNullDevice : public audio::NullAudioIODevice {
public:
    GuardedNullDevice(const juce::String& name, GuardTotals* totals) : NullAudioIODevice(name), totals_(totals) {}
    ~GuardedNullDevice() override { close(); }
    void start(juce::AudioIODeviceCallback* callback) override {
        guarded_ = std::make_unique<GuardedCallback>(callback, totals_);
        NullAudioIODevice::start(guarded_.get());
    }

private:
    GuardTotals* totals_;
    std::unique_ptr<GuardedCallback> guarded_;
};

class GuardedNullType : public juce::AudioIODeviceType {
public:
    explicit GuardedNullType(GuardTotals* totals) : juce::AudioIODeviceType("Guarded null"), totals_(totals) {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool input) const override {
        return input ? juce::StringArray() : juce::StringArray("Guarded output");
    }
    int getDefaultDeviceIndex(bool input) const override { return input ? -1 : 0; }
    int getIndexOfDevice(juce::AudioIODevice* device, bool input) const override {
        return device != nullptr && !input ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice(const juce::String& output, const juce::String&) override {
        return output.isEmpty() || output == "Guarded output" ? new GuardedNullDevice("Guarded output", totals_)
                                                              : nullptr;
    }

private:
    GuardTotals* totals_;
};

class RealtimeHooksTest : public TransportTest {
protected:
    void SetUp() override {
        audio::AudioContext::useDeviceType([this] { return std::make_unique<GuardedNullType>(&totals); });
        TransportTest::SetUp();
    }
    void TearDown() override {
        TransportTest::TearDown();
        audio::AudioContext::useDeviceType(nullptr);
        audio::test::ClearIgnoredLocks();
    }

    GuardTotals totals;
};

TEST_F(RealtimeHooksTest, PlaybackWithMetersOnNeitherAllocatesNorLocksOnTheDeviceThread) {
    ASSERT_EQ(audio::sdk::getCurrentOutputAudioDeviceName(), "Guarded output");
    ASSERT_TRUE(QTest::qWaitFor([&] { return totals.managerLock.load() != nullptr; }, 60000));

    std::vector<int> tracks;
    for (int i = 0; i < 3; ++i) {
        const int id = audio::sdk::addTrack(0);
        const int64_t pattern = audio::sdk::addAISingerPattern(id, 0.0, 10.0, 0.0, 10.0);
        audio::sdk::addFragment(id, pattern,
                                audio::test::MakeFragment(std::vector<float>(rate * 4, 0.25f), rate, 0.0));
        tracks.push_back(id);
    }
    tracks.push_back(audio::sdk::addTrack(1));
    // JUCE takes the device manager's lock around each callback and every node's callback lock
    // around its block; nothing else takes them while the graph plays, so they never wait.
    audio::test::IgnoreLocksOn(totals.managerLock.load());
    for (auto* node : context->getGraph().getNodes()) {
        audio::test::IgnoreLocksOn(&node->getProcessor()->getCallbackLock());
    }

    QSignalSpy levels(control(), &AudioControl::RmsChanged);
    QSignalSpy moved(control(), &AudioControl::PosChanged);
    ASSERT_TRUE(audio::sdk::start());
    control()->SetPlaying(true);  // meters on
    control()->StartPlayback();
    // Past the first blocks after the start, which size the graph's buffers.
    const int64_t before_start = totals.calibrating_callbacks.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return totals.calibrating_callbacks.load() >= before_start + 8; }, 120000));
    totals.calibrating = false;
    // Two seconds played on the device thread and reported through the GUI thread's poll; the
    // guard only stops a device that stalls.
    const auto played = [&] {
        return static_cast<double>(totals.callbacks.load()) * audio::NullAudioIODevice::kDefaultBlockSize / rate;
    };
    const bool reached = QTest::qWaitFor(
        [&] { return played() > 2.0 && control()->GetPos() > 2.0 && moved.count() > 10; }, 120000);
    totals.calibrating = true;
    control()->StopPlayback();
    ASSERT_TRUE(reached) << played() << " s played, at " << control()->GetPos() << ", " << moved.count() << " moves";

    EXPECT_EQ(totals.allocations.load(), 0);
    EXPECT_EQ(totals.frees.load(), 0);
    EXPECT_EQ(totals.locks.load(), 0);
    // The reports did arrive, through the GUI thread's poll.
    std::set<int> metered;
    for (const auto& args : levels) {
        metered.insert(args.at(0).toInt());
    }
    for (int id : tracks) {
        EXPECT_TRUE(metered.count(id)) << id;
    }
    EXPECT_TRUE(metered.count(audio::sdk::getMasterNodeId()));
}

}  // namespace
}  // namespace zerlin::test
