/*
 * Keeps one ring of recent sample values per side and computes the level afresh from the ring at
 * each call.
 */
#include "audio/nodes/internal/level_meter.h"

#include <cmath>

namespace audio {

void LevelMeter::History::Add(float v) {
    values[static_cast<size_t>(next)] = v;
    next = (next + 1) % kWindow;
    if (size < kWindow) {
        ++size;
    }
}

float LevelMeter::History::Level() const {
    if (size == 0) {
        return 0.0f;
    }
    float sum = 0.0f;
    for (int i = 0; i < size; ++i) {
        sum += values[static_cast<size_t>(i)] * values[static_cast<size_t>(i)];
    }
    // Divides by the filled count, not kWindow: a lone first value of 0.5 reads 0.5 at once
    // instead of about 0.07.
    return std::sqrt(sum / static_cast<float>(size));
}

std::pair<float, float> LevelMeter::Measure(const juce::AudioBuffer<float>& block) {
    // An empty block adds nothing to either ring, so the previous levels are reported again.
    if (block.getNumSamples() == 0 || block.getNumChannels() == 0) {
        return {left_.Level(), right_.Level()};
    }
    left_.Add(block.getSample(0, 0));
    if (block.getNumChannels() == 1) {
        const float level = left_.Level();
        return {level, level};
    }
    right_.Add(block.getSample(1, 0));
    return {left_.Level(), right_.Level()};
}

}  // namespace audio
