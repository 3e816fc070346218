#include "audio/nodes/preset_reverb_node.h"

#include <glog/logging.h>

#include <algorithm>
#include <cmath>

namespace audio {

PresetReverbNode::PresetReverbNode(int sampleRate)
    : hall_(std::make_shared<hall::HallDSP>(sampleRate)),
      plate_(std::make_shared<plate::PlateDSP>(sampleRate)),
      room_(std::make_shared<room::RoomDSP>(sampleRate)),
      current_(hall_.get()) {
    setSampleRate(sampleRate);
}

PresetReverbNode::~PresetReverbNode() = default;

void PresetReverbNode::setPreset(int preset, float wetDb) {
    const double ratio = std::pow(10.0, static_cast<double>(wetDb) / 20.0);
    preset_.store(preset, std::memory_order_relaxed);
    ratio_.store(static_cast<float>(ratio), std::memory_order_relaxed);
    changed_.store(true, std::memory_order_release);
    LOG(INFO) << "Ratio " << ratio;
}

void PresetReverbNode::setEnabled(bool enabled) { enabled_.store(enabled, std::memory_order_relaxed); }

void PresetReverbNode::resetSampleRate(int rate) {
    setSampleRate(rate);
    hall_->setSampleRate(rate);
    plate_->setSampleRate(rate);
    room_->setSampleRate(rate);
}

void PresetReverbNode::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    if (SkipDryRun(buffer) || !isEnabled() || buffer.getNumChannels() < 2) {
        return;
    }
    if (changed_.exchange(false, std::memory_order_acquire)) {
        const int preset = preset_.load(std::memory_order_relaxed);
        if (preset >= 0 && preset <= 5) {
            const int variant = preset % 2;
            if (preset < 2) {
                hall_->loadPreset(variant);
                current_ = hall_.get();
            } else if (preset < 4) {
                plate_->loadPreset(variant);
                current_ = plate_.get();
            } else {
                room_->loadPreset(variant);
                current_ = room_.get();
            }
        }
    }
    const float ratio = ratio_.load(std::memory_order_relaxed);
    float* left = buffer.getWritePointer(0);
    float* right = buffer.getWritePointer(1);
    // Longer blocks go through in chunks of at most kMaxChunk.
    const int n = buffer.getNumSamples();
    for (int at = 0; at < n; at += kMaxChunk) {
        processChunk(left + at, right + at, std::min(kMaxChunk, n - at), ratio);
    }
}

void PresetReverbNode::processChunk(float* left, float* right, int n, float ratio) {
    // The reverb renders into a small buffer on the stack, piece by piece, and its output is
    // added to the block in place: no copy of the dry signal.
    reverb::ChunkBuffer wetLeft, wetRight;
    constexpr int kPiece = static_cast<int>(reverb::kChunk);
    for (int at = 0; at < n; at += kPiece) {
        const int m = std::min(kPiece, n - at);
        float* l = left + at;
        float* r = right + at;
        current_->process(l, r, wetLeft.data(), wetRight.data(), static_cast<unsigned>(m));
        for (int i = 0; i < m; ++i) {
            l[i] = wetLeft[static_cast<size_t>(i)] * ratio + l[i];
            r[i] = wetRight[static_cast<size_t>(i)] * ratio + r[i];
        }
    }
}

}  // namespace audio
