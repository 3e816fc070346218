/*
 * Applies a track's volume and pan in place, measures the result, then mutes it and hands it to
 * the track's encoder. Control threads pass pan, mute and metering through relaxed atomics that
 * processBlock reads once per block. The encoder is guarded by encoding_: openEncoder sets it
 * last, and closeEncoder clears it before flushing.
 */
#include "audio/nodes/panorama_node.h"

#include <glog/logging.h>

#include <algorithm>

#include "audio/sdk/engine_hooks.h"
#include "media/codec/ffmpeg_audio_encoder.h"

namespace audio {

PanoramaNode::PanoramaNode() = default;

PanoramaNode::~PanoramaNode() = default;

bool PanoramaNode::openEncoder(const std::string& path, std::map<std::string, std::string> options, int channels,
                               int sampleRate, int bits, int engineRate) {
    encoding_.store(false, std::memory_order_release);
    encoder_ = std::make_shared<media::FFmpegAudioEncoder>();
    encoder_->setOptions(std::move(options));
    if (media::FFmpegAudioEncoder::UsesBitRate(path)) {
        encoder_->setBitRate(bits);
    } else {
        encoder_->setBitsPerSample(bits);
    }
    const media::AudioFormat input{2, engineRate, 8};
    const media::AudioFormat output{channels, sampleRate,
                                    media::FFmpegAudioEncoder::SampleFormatFor(path, channels, bits)};
    if (!encoder_->open(path, input, output)) {
        LOG(ERROR) << "Open " << path << " failed";
        return false;
    }
    // The release store pairs with the acquire load in isEncoding, so a thread that sees true also
    // sees the opened encoder.
    encoding_.store(true, std::memory_order_release);
    return true;
}

bool PanoramaNode::closeEncoder() {
    // The exchange lets one caller finish the file; a repeated close, or one after a failed open,
    // returns true without touching the encoder.
    if (!encoding_.exchange(false, std::memory_order_acq_rel)) {
        return true;
    }
    encoder_->flush();
    encoder_->close();
    return !encoder_->failed();
}

void PanoramaNode::cancelEncoder() {
    if (isEncoding()) {
        encoder_->setCancelled(true);
    }
}

void PanoramaNode::setPan(float pan) {
    // Only NaN differs from itself; it would pass through the clamp and turn a gain into NaN.
    if (pan != pan) {
        return;
    }
    pan = std::clamp(pan, -10.0f, 10.0f);
    // Each side is written whole; the audio thread may see the old left with the new right for
    // one block, which is inaudible.
    if (pan >= 0.0f) {
        // Only the side panned away from is lowered: pan 5 gives left 1 - 5/10 = 0.5 and right 1.
        rightGain_.store(1.0f, std::memory_order_relaxed);
        leftGain_.store(1.0f - pan / 10.0f, std::memory_order_relaxed);
    } else {
        leftGain_.store(1.0f, std::memory_order_relaxed);
        rightGain_.store(1.0f + pan / 10.0f, std::memory_order_relaxed);
    }
}

void PanoramaNode::setMute(bool mute) { mute_.store(mute, std::memory_order_relaxed); }

void PanoramaNode::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    if (SkipDryRun(buffer)) {
        return;
    }
    const int n = buffer.getNumSamples();
    if (n == 0) {
        return;
    }
    const float gain = getGain();
    buffer.applyGain(0, 0, n, getLeftGain() * gain);
    if (buffer.getNumChannels() > 1) {
        buffer.applyGain(1, 0, n, getRightGain() * gain);
    }
    if (metering_.load(std::memory_order_relaxed)) {
        const auto [left, right] = meter_.Measure(buffer);
        HookLevel(getTrackId(), left, right);
    }
    // Clearing before the write gives a muted track's file silence for this block, so it keeps its
    // length.
    if (isMuted()) {
        buffer.clear();
    }
    if (isEncoding()) {
        encoder_->write(buffer, false);
    }
}

}  // namespace audio
