#include "audio/nodes/panorama_node.h"

#include <algorithm>

#include "audio/sdk/engine_hooks.h"

namespace audio {

void PanoramaNode::setPan(float pan) {
    if (pan != pan) {
        return;
    }
    pan = std::clamp(pan, -10.0f, 10.0f);
    // Each side is written whole; the audio thread may see the old left with the new right for
    // one block, which is inaudible.
    if (pan >= 0.0f) {
        rightGain_.store(1.0f, std::memory_order_relaxed);
        leftGain_.store(1.0f - pan / 10.0f, std::memory_order_relaxed);
    } else {
        leftGain_.store(1.0f, std::memory_order_relaxed);
        rightGain_.store(1.0f + pan / 10.0f, std::memory_order_relaxed);
    }
}

void PanoramaNode::setMute(bool mute) { mute_.store(mute, std::memory_order_relaxed); }

void PanoramaNode::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    const int n = buffer.getNumSamples();
    if (n == 0) {
        return;
    }
    const float gain = getGain();
    buffer.applyGain(0, 0, n, getLeftGain() * gain);
    if (buffer.getNumChannels() > 1) {
        buffer.applyGain(1, 0, n, getRightGain() * gain);
    }
    const auto [left, right] = meter_.Measure(buffer);
    HookLevel(getTrackId(), left, right);
    if (isMuted()) {
        buffer.clear();
    }
}

}  // namespace audio
