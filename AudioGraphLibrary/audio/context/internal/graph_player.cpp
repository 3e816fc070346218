#include "audio/context/internal/graph_player.h"

#include <algorithm>

namespace audio {

void GraphPlayer::prepare(juce::AudioProcessor& processor) const {
    processor.setPlayConfigDetails(0, kChannels, sampleRate_, blockSize_);
    processor.prepareToPlay(sampleRate_, blockSize_);
}

void GraphPlayer::setProcessor(juce::AudioProcessor* processor) {
    if (processor == processor_) {
        return;
    }
    if (processor != nullptr && blockSize_ > 0) {
        prepare(*processor);
    }
    juce::AudioProcessor* previous = nullptr;
    {
        const juce::SpinLock::ScopedLockType lock(lock_);
        previous = processor_;
        processor_ = processor;
    }
    if (previous != nullptr && blockSize_ > 0) {
        previous->releaseResources();
    }
}

void GraphPlayer::audioDeviceAboutToStart(juce::AudioIODevice* device) {
    sampleRate_ = device->getCurrentSampleRate();
    blockSize_ = std::max(1, device->getCurrentBufferSizeSamples());
    buffer_.setSize(kChannels, blockSize_);
    midi_.ensureSize(2048);
    if (processor_ != nullptr) {
        prepare(*processor_);
    }
}

void GraphPlayer::audioDeviceStopped() {
    if (processor_ != nullptr && blockSize_ > 0) {
        processor_->releaseResources();
    }
    sampleRate_ = 0.0;
    blockSize_ = 0;
}

void GraphPlayer::audioDeviceIOCallbackWithContext(const float* const*, int, float* const* outputs, int numOutputs,
                                                   int numSamples, const juce::AudioIODeviceCallbackContext&) {
    const juce::ScopedNoDenormals noDenormals;
    const juce::SpinLock::ScopedTryLockType lock(lock_);
    const int chunk = buffer_.getNumSamples();
    if (!lock.isLocked() || processor_ == nullptr || chunk == 0) {
        for (int ch = 0; ch < numOutputs; ++ch) {
            if (outputs[ch] != nullptr) {
                juce::FloatVectorOperations::clear(outputs[ch], numSamples);
            }
        }
        return;
    }
    for (int offset = 0; offset < numSamples;) {
        const int n = std::min(chunk, numSamples - offset);
        // A view of the first n samples of the scratch block; refers to existing channels, so
        // nothing is allocated here.
        juce::AudioBuffer<float> block(buffer_.getArrayOfWritePointers(), kChannels, n);
        block.clear();
        processor_->processBlock(block, midi_);
        midi_.clear();
        for (int ch = 0; ch < numOutputs; ++ch) {
            if (outputs[ch] == nullptr) {
                continue;
            }
            if (ch < kChannels) {
                juce::FloatVectorOperations::copy(outputs[ch] + offset, block.getReadPointer(ch), n);
            } else {
                juce::FloatVectorOperations::clear(outputs[ch] + offset, n);
            }
        }
        offset += n;
    }
}

}  // namespace audio
