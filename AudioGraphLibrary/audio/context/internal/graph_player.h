#pragma once
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

#include "audio/context/internal/render_plan.h"

namespace audio {

/// Plays the engine graph in a device callback. The device thread renders a `RenderPlan`; every
/// other call runs on the message thread, which bakes a new plan after each graph rebuild, aside,
/// while the device keeps playing the one it has, and hands it over through a single-slot
/// mailbox. The device thread takes it at the start of a callback and gives the old plan back
/// through a second slot, for the message thread to free: it never waits, allocates or frees for
/// an edit. The graph always renders blocks of the prepared size, whatever the device asks for
/// (the rest waits for the next callback).
class GraphPlayer : public juce::AudioIODeviceCallback {
public:
    static constexpr int kChannels = 2;

    GraphPlayer() = default;
    ~GraphPlayer() override;
    GraphPlayer(const GraphPlayer&) = delete;
    GraphPlayer& operator=(const GraphPlayer&) = delete;

    /// Called with a starting device before the graph is prepared for it.
    std::function<void(juce::AudioIODevice*)> onDeviceStarting;

    /// Prepares the graph for the running device (if any) and hands its plan over. A graph
    /// given up while a device runs is released when that device stops: the device thread may
    /// still be inside it until its next callback.
    void setGraph(juce::AudioProcessorGraph* graph);
    juce::AudioProcessorGraph* getGraph() const { return graph_; }

    /// Right after a synchronous rebuild of the graph: bakes and hands over the new plan.
    void graphChanged();

    /// Frees the plan the device thread has let go of.
    void releaseRetired();

    /// True while a device runs with no plan for the graph: it started off the message thread,
    /// where the graph cannot be rebuilt. The owner rebuilds it and calls graphChanged().
    bool needsPlan() const { return stale_; }

    void audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
                                          int numOutputs, int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

private:
    void publish(std::unique_ptr<RenderPlan> plan);
    /// With no callback running (the device manager holds them off around start and stop).
    void dropPlans();
    std::unique_ptr<RenderPlan> bake() const;

    juce::AudioProcessorGraph* graph_ = nullptr;
    juce::AudioProcessorGraph* detached_ = nullptr;
    double sampleRate_ = 0.0;
    int blockSize_ = 0;
    bool stale_ = false;

    std::atomic<RenderPlan*> pending_{nullptr};
    std::atomic<RenderPlan*> retired_{nullptr};

    // Device thread only while a device runs: the plan it renders, and its last block, of which
    // ready_ samples are still to be handed out.
    RenderPlan* current_ = nullptr;
    juce::AudioBuffer<float> block_;
    int ready_ = 0;
};

}  // namespace audio
