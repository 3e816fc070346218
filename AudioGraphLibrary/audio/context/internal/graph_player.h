#pragma once
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace audio {

/// Runs one processor (the engine graph) in a device callback. The audio side takes the
/// processor only through a try-lock and plays silence for a block in which the message thread
/// holds it, so the callback never waits. The graph always renders blocks of the prepared size,
/// whatever the device asks for (the rest waits for the next callback), because JUCE's graph
/// reallocates its output buffer whenever the block length changes. setProcessor, refresh and
/// the start/stop notices run on the message thread.
class GraphPlayer : public juce::AudioIODeviceCallback {
public:
    static constexpr int kChannels = 2;

    /// Called with a starting device before the processor is prepared for it (message thread).
    std::function<void(juce::AudioIODevice*)> onDeviceStarting;

    /// Prepares the processor for the running device (if any) and releases the previous one.
    void setProcessor(juce::AudioProcessor* processor);
    juce::AudioProcessor* getCurrentProcessor() const { return processor_; }
    /// Message thread, after every rebuild of the processor's graph: runs one dry block here, so
    /// that the graph installs and sizes its new render sequence on this thread and the device
    /// thread never allocates for it.
    void refresh();

    void audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
                                          int numOutputs, int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

private:
    juce::SpinLock lock_;
    juce::AudioProcessor* processor_ = nullptr;
    double sampleRate_ = 0.0;
    int blockSize_ = 0;
    juce::AudioBuffer<float> buffer_;  // the last rendered block
    int ready_ = 0;                    // samples of it not yet handed to the device
    juce::AudioBuffer<float> dryBuffer_;
    juce::MidiBuffer midi_;
};

}  // namespace audio
