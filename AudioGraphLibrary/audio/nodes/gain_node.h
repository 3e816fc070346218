#pragma once
#include <atomic>

#include "audio/nodes/processor_base.h"

namespace audio {

/// Multiplies its block by one gain: the master volume between the master mixer and the peak
/// limiter. Owned by the graph; setGain from control threads, processBlock on the thread running
/// the graph.
class GainNode : public ProcessorBase {
public:
    const juce::String getName() const override { return "Gain"; }
    /// Keeps the base's rate: the gain does not depend on it.
    void prepareToPlay(double, int) override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /// Clamped to [0, 2].
    void setGain(float gain);
    float getGain() const { return gain_.load(std::memory_order_relaxed); }

private:
    std::atomic<float> gain_{1.0f};
};

}  // namespace audio
