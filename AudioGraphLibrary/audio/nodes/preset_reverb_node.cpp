/*
 * Adds reverb to a stereo block by one of two routes, depending on whether own_ exists: processOwn
 * mixes the wet sound into the buffer in place, otherwise the dry block is sent to the bus with a
 * left and a right gain. setPreset only leaves a request in atomics; processBlock picks it up
 * before rendering an enabled block, so the node's own reverb is not reloaded halfway through one.
 * own_ itself has no lock, so useOwnReverb must not overlap processBlock.
 */
#include "audio/nodes/preset_reverb_node.h"

#include <glog/logging.h>

#include <algorithm>
#include <cmath>

#include "audio/nodes/panorama_node.h"
#include "audio/reverb/reverb_bus.h"

namespace audio {

PresetReverbNode::OwnReverb::OwnReverb(int rate)
    : hall(std::make_unique<hall::HallDSP>(rate)),
      plate(std::make_unique<plate::PlateDSP>(rate)),
      room(std::make_unique<room::RoomDSP>(rate)),
      current(hall.get()) {}

// Presets go in pairs, with the remainder as the variant: 3 gives variant 1 of the plate, 4 gives
// variant 0 of the room. The number is not checked here, so callers must pass 0..5.
void PresetReverbNode::OwnReverb::select(int preset) {
    const int variant = preset % 2;
    if (preset < 2) {
        hall->loadPreset(variant);
        current = hall.get();
    } else if (preset < 4) {
        plate->loadPreset(variant);
        current = plate.get();
    } else {
        room->loadPreset(variant);
        current = room.get();
    }
}

PresetReverbNode::PresetReverbNode(int sampleRate) : own_(std::make_unique<OwnReverb>(sampleRate)) {
    setSampleRate(sampleRate);
}

PresetReverbNode::PresetReverbNode(int sampleRate, std::shared_ptr<ReverbBus> bus, const PanoramaNode* panorama)
    : bus_(std::move(bus)), panorama_(panorama) {
    setSampleRate(sampleRate);
}

PresetReverbNode::~PresetReverbNode() = default;

void PresetReverbNode::setPreset(int preset, float wetDb) {
    const double ratio = std::pow(10.0, static_cast<double>(wetDb) / 20.0);
    if (preset >= 0 && preset <= 5) {
        asked_.store(preset, std::memory_order_relaxed);
    }
    // The shared reverb exists before the first block that sends to it.
    if (bus_ != nullptr) {
        // Uses asked_, not the argument: a number outside 0..5 changes only the level, so the last
        // valid preset is prepared instead.
        bus_->prepare(asked_.load(std::memory_order_relaxed));
    }
    preset_.store(preset, std::memory_order_relaxed);
    ratio_.store(static_cast<float>(ratio), std::memory_order_relaxed);
    // Stored last, with release: a block whose acquire exchange sees the flag also sees the preset
    // written before it.
    changed_.store(true, std::memory_order_release);
    LOG(INFO) << "Ratio " << ratio;
}

void PresetReverbNode::setEnabled(bool enabled) { enabled_.store(enabled, std::memory_order_relaxed); }

void PresetReverbNode::resetSampleRate(int rate) {
    setSampleRate(rate);
    // All three change rate, not just the current one, so a later preset switch finds its reverb
    // already at the new rate.
    if (own_ != nullptr) {
        own_->hall->setSampleRate(rate);
        own_->plate->setSampleRate(rate);
        own_->room->setSampleRate(rate);
    }
}

void PresetReverbNode::useOwnReverb(bool own) {
    if (!own) {
        // A node without a bus keeps its own reverb, since it would have no other route for the
        // wet sound.
        if (bus_ != nullptr) {
            own_.reset();
        }
        return;
    }
    if (own_ == nullptr) {
        own_ = std::make_unique<OwnReverb>(getNodeSampleRate());
        // An earlier block may already have consumed the change flag, so the playing preset is
        // loaded here; a still pending change follows at the next enabled block.
        own_->select(getPlayingPreset());
    }
}

void PresetReverbNode::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    if (SkipDryRun(buffer) || !isEnabled() || buffer.getNumChannels() < 2) {
        return;
    }
    // A disabled node has returned before this exchange, so a preset set while it is off stays
    // pending until it is enabled.
    if (changed_.exchange(false, std::memory_order_acquire)) {
        const int preset = preset_.load(std::memory_order_relaxed);
        if (preset >= 0 && preset <= 5) {
            playing_.store(preset, std::memory_order_relaxed);
            if (own_ != nullptr) {
                own_->select(preset);
            }
        }
    }
    const float ratio = ratio_.load(std::memory_order_relaxed);
    float* left = buffer.getWritePointer(0);
    float* right = buffer.getWritePointer(1);
    const int n = buffer.getNumSamples();
    if (own_ != nullptr) {
        // Longer blocks go through in chunks of at most kMaxChunk.
        for (int at = 0; at < n; at += kMaxChunk) {
            processOwn(left + at, right + at, std::min(kMaxChunk, n - at), ratio);
        }
        return;
    }
    if (bus_ == nullptr || panorama_ == nullptr || panorama_->isMuted()) {
        return;
    }
    // What the panorama applies to this block next, so the bus returns what a reverb of the
    // track's own would have added before it.
    const float gain = ratio * panorama_->getGain();
    const float leftGain = gain * panorama_->getLeftGain();
    const float rightGain = gain * panorama_->getRightGain();
    // A block panned fully to one side is still sent; only two zero gains make the send pointless.
    if (leftGain != 0.0f || rightGain != 0.0f) {
        bus_->send(getPlayingPreset(), left, right, n, leftGain, rightGain);
    }
}

void PresetReverbNode::processOwn(float* left, float* right, int n, float ratio) {
    // The reverb renders into a small buffer on the stack, piece by piece, and its output is
    // added to the block in place: no copy of the dry signal.
    reverb::ChunkBuffer wetLeft, wetRight;
    constexpr int kPiece = static_cast<int>(reverb::kChunk);
    for (int at = 0; at < n; at += kPiece) {
        const int m = std::min(kPiece, n - at);
        float* l = left + at;
        float* r = right + at;
        // The wet sound goes to separate buffers and is added only afterwards, so the reverb reads
        // an untouched dry piece.
        own_->current->process(l, r, wetLeft.data(), wetRight.data(), static_cast<unsigned>(m));
        for (int i = 0; i < m; ++i) {
            l[i] = wetLeft[static_cast<size_t>(i)] * ratio + l[i];
            r[i] = wetRight[static_cast<size_t>(i)] * ratio + r[i];
        }
    }
}

}  // namespace audio
