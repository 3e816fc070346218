#pragma once
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace audio {

/// Runs one processor (the engine graph) in a device callback. The audio side takes the
/// processor only through a try-lock and plays silence for a block in which the message thread
/// is swapping it, so the callback never waits; blocks longer than the prepared size are played
/// in pieces. setProcessor and the start/stop notices run on the message thread, which is also
/// where the graph must be prepared for its rebuilds to take effect at once.
class GraphPlayer : public juce::AudioIODeviceCallback {
public:
    static constexpr int kChannels = 2;

    /// Prepares the processor for the running device (if any) and releases the previous one.
    void setProcessor(juce::AudioProcessor* processor);
    juce::AudioProcessor* getCurrentProcessor() const { return processor_; }

    void audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
                                          int numOutputs, int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

private:
    void prepare(juce::AudioProcessor& processor) const;

    juce::SpinLock lock_;
    juce::AudioProcessor* processor_ = nullptr;
    double sampleRate_ = 0.0;
    int blockSize_ = 0;
    juce::AudioBuffer<float> buffer_;
    juce::MidiBuffer midi_;
};

}  // namespace audio
