#include "audio/nodes/gain_node.h"

#include <algorithm>

namespace audio {

void GainNode::setGain(float gain) {
    // A NaN gain would silence the mix for good; keep the last one.
    if (gain != gain) {
        return;
    }
    gain_.store(std::clamp(gain, 0.0f, 2.0f), std::memory_order_relaxed);
}

void GainNode::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    if (SkipDryRun(buffer)) {
        return;
    }
    const float gain = getGain();
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch) {
        juce::FloatVectorOperations::multiply(buffer.getWritePointer(ch), gain, buffer.getNumSamples());
    }
}

}  // namespace audio
