#pragma once
// A created engine on the null output device, its graph rendered offline on the test thread
// (which is the engine's GUI and JUCE message thread).
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "audio/context/audio_context.h"
#include "audio/nodes/ai_singer_node.h"
#include "audio/sdk/audio_sdk.h"
#include "audio/sdk/engine_hooks.h"
#include "audio/support/scripted_device.h"

namespace audio::test {

/// The head node of the singing track with that id, or null.
inline AISingerNode* SingerHead(AudioContext* context, int trackId) {
    auto* node = context->getGraph().getNodeForId(
        juce::AudioProcessorGraph::NodeID{static_cast<juce::uint32>(trackId)});
    return node != nullptr ? dynamic_cast<AISingerNode*>(node->getProcessor()) : nullptr;
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv(AudioContext::kNullDeviceSetting, "null", 1);
        ASSERT_TRUE(sdk::create());
        // Several tests may share one process: a fresh engine is usable from here on.
        SetEngineStopped(false);
        context = AudioContext::getInstance();
        rate = sdk::getSampleRate();
    }
    void TearDown() override {
        if (sdk::exists()) {
            sdk::stop();
            sdk::destroy();
        }
    }

    /// As the device does when it starts: fixes the block size and rate of offline renders.
    void Prepare(int blockSize = 512) {
        block = blockSize;
        auto& graph = context->getGraph();
        graph.setPlayConfigDetails(0, 2, rate, block);
        graph.prepareToPlay(rate, block);
    }

    juce::AudioBuffer<float> Render(int n) {
        juce::AudioBuffer<float> out(2, n);
        out.clear();
        juce::MidiBuffer midi;
        context->getGraph().processBlock(out, midi);
        return out;
    }

    AudioContext* context = nullptr;
    int rate = 0;
    int block = 512;
};

/// A created and started engine on a scripted device: the test plays device blocks itself
/// (script->Process) on its own thread, which is also the engine thread.
class ScriptedEngineTest : public ::testing::Test {
protected:
    /// The devices the engine finds; the first is the default unless a test changes it first.
    virtual std::vector<ScriptedDeviceInfo> Devices() { return {{"Scripted card", 48000.0}}; }

    void SetUp() override {
        script->devices = Devices();
        scope = std::make_unique<ScriptedDeviceScope>(script);
        ASSERT_TRUE(sdk::create());
        ASSERT_TRUE(sdk::start());
        context = AudioContext::getInstance();
        rate = sdk::getSampleRate();
    }
    void TearDown() override {
        if (sdk::exists()) {
            sdk::stop();
            sdk::destroy();
        }
        scope.reset();
    }

    std::shared_ptr<ScriptedDevices> script = std::make_shared<ScriptedDevices>();
    std::unique_ptr<ScriptedDeviceScope> scope;
    AudioContext* context = nullptr;
    int rate = 0;
};

}  // namespace audio::test
