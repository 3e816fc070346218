#pragma once
#include "audio/nodes/processor_base.h"

namespace audio {

/// Sums 20 discrete input channels into a stereo output: even channels into the left, odd ones
/// into the right. The master mixer and the sub-mixers that give each track its input pair.
/// Owned by the graph; processBlock on the thread running the graph.
class Mixer : public ProcessorBase {
public:
    static constexpr int kInputChannels = 20;

    Mixer();
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
};

}  // namespace audio
