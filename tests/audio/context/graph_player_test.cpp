// The player's hand-over of a graph rebuilt while a device thread plays it: the device thread
// keeps rendering the plan it has while the next one is baked aside, takes the new one without
// allocating, freeing or locking, and what it lets go is freed on the message thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "audio/context/internal/graph_player.h"
#include "audio/context/internal/null_audio_io_device.h"
#include "audio/support/realtime_guard.h"

namespace juce {
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}  // namespace juce

namespace audio::test {
namespace {

using Graph = juce::AudioProcessorGraph;

/// Adds a constant to both channels, so the output level tells how many are connected. Notes
/// where it was destroyed.
class ConstantNode : public juce::AudioProcessor {
public:
    ConstantNode(float level, std::atomic<int>* alive, std::atomic<int>* diedOnDevice,
                 const std::atomic<std::thread::id>* deviceThread)
        : juce::AudioProcessor(BusesProperties()
                                   .withInput("Input", juce::AudioChannelSet::stereo(), true)
                                   .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
          level_(level),
          alive_(alive),
          diedOnDevice_(diedOnDevice),
          deviceThread_(deviceThread) {
        ++*alive_;
    }
    ~ConstantNode() override {
        --*alive_;
        if (std::this_thread::get_id() == deviceThread_->load()) {
            ++*diedOnDevice_;
        }
    }

    void prepareToPlay(double, int) override { prepared_.store(true); }
    void releaseResources() override { prepared_.store(false); }
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override {
        if (!prepared_.load(std::memory_order_relaxed)) {
            unprepared_.store(true, std::memory_order_relaxed);
        }
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch) {
            juce::FloatVectorOperations::add(buffer.getWritePointer(ch), level_, buffer.getNumSamples());
        }
    }
    bool renderedUnprepared() const { return unprepared_.load(); }
    bool isPrepared() const { return prepared_.load(); }

    const juce::String getName() const override { return "Constant"; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

private:
    const float level_;
    std::atomic<bool> prepared_{false};
    std::atomic<bool> unprepared_{false};
    std::atomic<int>* alive_;
    std::atomic<int>* diedOnDevice_;
    const std::atomic<std::thread::id>* deviceThread_;
};

class GraphPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ownsMessageManager = juce::MessageManager::getInstanceWithoutCreating() == nullptr;
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        graph = std::make_unique<Graph>();
        // The output node takes its channels from the graph when it is added.
        graph->setPlayConfigDetails(0, GraphPlayer::kChannels, 44100.0, 256);
        output = graph->addNode(std::make_unique<Graph::AudioGraphIOProcessor>(Graph::AudioGraphIOProcessor::audioOutputNode));
        mixer = graph->addNode(MakeConstant(0.0f));
        Connect(mixer, output);
        graph->removeIllegalConnections(Graph::UpdateKind::sync);
        ASSERT_EQ(device.open({}, juce::BigInteger(3), 44100.0, 256), juce::String());
    }
    void TearDown() override {
        player.audioDeviceStopped();
        player.setGraph(nullptr);
        output = mixer = nullptr;
        graph.reset();
        device.close();
        EXPECT_EQ(alive.load(), 0);
        if (ownsMessageManager) {
            // As the engine does when it goes: JUCE's timer thread first.
            juce::DeletedAtShutdown::deleteAll();
            juce::MessageManager::deleteInstance();
        }
    }

    std::unique_ptr<juce::AudioProcessor> MakeConstant(float level) {
        return std::make_unique<ConstantNode>(level, &alive, &diedOnDevice, &deviceThread);
    }
    void Connect(const Graph::Node::Ptr& from, const Graph::Node::Ptr& to) {
        for (int ch = 0; ch < 2; ++ch) {
            ASSERT_TRUE(graph->addConnection({{from->nodeID, ch}, {to->nodeID, ch}}, Graph::UpdateKind::async));
        }
    }
    /// What the engine does after a batch of edits.
    void Commit() {
        graph->removeIllegalConnections(Graph::UpdateKind::sync);
        player.graphChanged();
    }

    Graph::Node::Ptr output, mixer;
    std::atomic<int> alive{0};
    std::atomic<int> diedOnDevice{0};
    std::atomic<std::thread::id> deviceThread{};
    NullAudioIODevice device{"Player test"};
    GraphPlayer player;
    std::unique_ptr<Graph> graph;
    bool ownsMessageManager = false;
};

/// The device thread: callbacks back to back (a little faster than real time), each under the
/// real-time guard, keeping the level of every block.
struct DeviceThread {
    explicit DeviceThread(GraphPlayer& player, std::atomic<std::thread::id>& id) : player_(player) {
        thread_ = std::thread([this, &id] {
            id.store(std::this_thread::get_id());
            std::vector<float> left(300), right(300);
            float* outs[] = {left.data(), right.data()};
            const juce::AudioIODeviceCallbackContext context{};
            while (!quit.load()) {
                RealtimeCounts counts;
                {
                    RealtimeScope scope;
                    // Not the device's block length: the player carries the rest over.
                    player_.audioDeviceIOCallbackWithContext(nullptr, 0, outs, 2, 300, context);
                    counts = scope.Counts();
                }
                allocations += counts.allocations;
                frees += counts.frees;
                locks += counts.blockingLocks;
                float low = left[0];
                float high = left[0];
                for (float v : left) {
                    low = std::min(low, v);
                    high = std::max(high, v);
                }
                for (size_t i = 0; i < left.size(); ++i) {
                    if (left[i] != right[i]) {
                        ++mismatched;
                    }
                }
                lowest.store(std::min(lowest.load(), low));
                highest.store(std::max(highest.load(), high));
                last.store(left.back());
                ++callbacks;
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }
    ~DeviceThread() { Stop(); }
    void Stop() {
        quit.store(true);
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    /// Waits (message thread) until the device has played `level` after `callbacks` more callbacks.
    bool Reaches(float level) {
        const int64_t from = callbacks.load();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (callbacks.load() > from + 1 && std::abs(last.load() - level) < 1e-4f) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    std::atomic<bool> quit{false};
    std::atomic<int64_t> callbacks{0}, allocations{0}, frees{0}, locks{0}, mismatched{0};
    std::atomic<float> lowest{1e9f}, highest{-1e9f}, last{0.0f};

private:
    GraphPlayer& player_;
    std::thread thread_;
};

TEST_F(GraphPlayerTest, EditsReachTheDeviceThreadWithoutItAllocatingFreeingOrLocking) {
    // A steady 0.25 from one source, and the edits add and remove a second one of 0.5.
    auto steady = graph->addNode(MakeConstant(0.25f));
    Connect(steady, mixer);
    player.setGraph(graph.get());
    player.audioDeviceAboutToStart(&device);
    Commit();
    DeviceThread audio(player, deviceThread);
    ASSERT_TRUE(audio.Reaches(0.25f));

    std::vector<ConstantNode*> added;
    for (int i = 0; i < 40; ++i) {
        auto extra = graph->addNode(MakeConstant(0.5f));
        added.push_back(static_cast<ConstantNode*>(extra->getProcessor()));
        Connect(extra, mixer);
        Commit();
        ASSERT_TRUE(audio.Reaches(0.75f)) << i;
        EXPECT_FALSE(added.back()->renderedUnprepared()) << i;
        graph->removeNode(extra->nodeID, Graph::UpdateKind::async);
        added.pop_back();
        extra = nullptr;
        Commit();
        ASSERT_TRUE(audio.Reaches(0.25f)) << i;
        if (i % 4 == 0) {
            // The engine loop: JUCE's deferred rebuild of the batched edits and the retired plan.
            while (juce::dispatchNextMessageOnSystemQueue(true)) {
            }
            player.releaseRetired();
        }
    }
    // Several edits faster than the device takes them: only the last reaches it.
    for (int i = 0; i < 5; ++i) {
        auto extra = graph->addNode(MakeConstant(0.5f));
        Connect(extra, mixer);
        Commit();
        graph->removeNode(extra->nodeID, Graph::UpdateKind::async);
    }
    auto last = graph->addNode(MakeConstant(1.0f));
    Connect(last, mixer);
    Commit();
    ASSERT_TRUE(audio.Reaches(1.25f));
    audio.Stop();

    EXPECT_GT(audio.callbacks.load(), 80);
    EXPECT_EQ(audio.allocations.load(), 0);
    EXPECT_EQ(audio.frees.load(), 0);
    EXPECT_EQ(audio.locks.load(), 0);
    EXPECT_EQ(audio.mismatched.load(), 0);
    // Never a block of silence or of a half-built plan: only the levels the edits made.
    EXPECT_GE(audio.lowest.load(), 0.25f - 1e-4f);
    EXPECT_LE(audio.highest.load(), 1.25f + 1e-4f);
    // The nodes removed along the way were all freed, and none of them by the device thread.
    player.releaseRetired();
    EXPECT_EQ(alive.load(), 3);  // the mixer, the steady source and the last one
    EXPECT_EQ(diedOnDevice.load(), 0);
}

TEST_F(GraphPlayerTest, ADeviceStartedOffTheMessageThreadPlaysSilenceUntilTheOwnerRebuilds) {
    auto steady = graph->addNode(MakeConstant(0.25f));
    Connect(steady, mixer);
    player.setGraph(graph.get());
    // Started from another thread: the graph cannot be rebuilt (nor its nodes prepared) there.
    std::thread([&] { player.audioDeviceAboutToStart(&device); }).join();
    ASSERT_TRUE(player.needsPlan());
    std::vector<float> left(256, 1.0f), right(256, 1.0f);
    float* outs[] = {left.data(), right.data()};
    player.audioDeviceIOCallbackWithContext(nullptr, 0, outs, 2, 256, {});
    EXPECT_EQ(left[0], 0.0f);
    EXPECT_EQ(right[255], 0.0f);

    Commit();
    EXPECT_FALSE(player.needsPlan());
    player.audioDeviceIOCallbackWithContext(nullptr, 0, outs, 2, 256, {});
    EXPECT_FLOAT_EQ(left[0], 0.25f);
    EXPECT_FLOAT_EQ(right[255], 0.25f);
    EXPECT_FALSE(static_cast<ConstantNode*>(steady->getProcessor())->renderedUnprepared());
}

TEST_F(GraphPlayerTest, AGraphGivenUpWhileTheDeviceRunsIsReleasedOnlyOnceItStops) {
    auto steady = graph->addNode(MakeConstant(0.25f));
    Connect(steady, mixer);
    player.setGraph(graph.get());
    player.audioDeviceAboutToStart(&device);
    const auto* node = static_cast<ConstantNode*>(steady->getProcessor());
    ASSERT_TRUE(node->isPrepared());
    std::vector<float> left(256), right(256);
    float* outs[] = {left.data(), right.data()};
    player.audioDeviceIOCallbackWithContext(nullptr, 0, outs, 2, 256, {});
    EXPECT_FLOAT_EQ(left[0], 0.25f);

    // The device thread may still be inside its last block of the graph: the nodes stay
    // prepared while the device runs, and the next callback plays silence.
    player.setGraph(nullptr);
    EXPECT_TRUE(node->isPrepared());
    player.audioDeviceIOCallbackWithContext(nullptr, 0, outs, 2, 256, {});
    EXPECT_EQ(left[0], 0.0f);
    EXPECT_EQ(right[255], 0.0f);
    EXPECT_FALSE(node->renderedUnprepared());
    player.audioDeviceStopped();
    EXPECT_FALSE(node->isPrepared());
}

}  // namespace
}  // namespace audio::test
