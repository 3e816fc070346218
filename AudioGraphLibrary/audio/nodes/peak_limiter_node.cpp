#include "audio/nodes/peak_limiter_node.h"

#include "audio/sdk/engine_hooks.h"

namespace audio {

PeakLimiterNode::PeakLimiterNode()
    : units_{PeakLimiter(kAttackMs, kReleaseMs, kCeiling, 1, 44100), PeakLimiter(kAttackMs, kReleaseMs, kCeiling, 1, 44100)} {}

void PeakLimiterNode::prepareToPlay(double sampleRate, int) {
    for (auto& unit : units_) {
        unit.setSampleRate(static_cast<int>(sampleRate));
    }
}

void PeakLimiterNode::setEnabled(bool enabled) { enabled_.store(enabled, std::memory_order_relaxed); }

void PeakLimiterNode::resetLimiters() {
    for (auto& unit : units_) {
        unit.reset();
    }
}

double PeakLimiterNode::getPositionSeconds() const {
    const int rate = getNodeSampleRate();
    return rate > 0 ? static_cast<double>(getPosition()) / rate : 0.0;
}

void PeakLimiterNode::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    if (SkipDryRun(buffer)) {
        return;
    }
    const int n = buffer.getNumSamples();
    if (isEnabled()) {
        for (int ch = 0; ch < std::min(buffer.getNumChannels(), 2); ++ch) {
            units_[ch].process(buffer.getWritePointer(ch), n);
        }
    }
    const auto [left, right] = meter_.Measure(buffer);
    HookLevel(getNodeId(), left, right);
    if (isPlaying()) {
        onBlockDone(n);
    }
}

}  // namespace audio
