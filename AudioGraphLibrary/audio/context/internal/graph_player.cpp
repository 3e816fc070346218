#include "audio/context/internal/graph_player.h"

#include <algorithm>

#include "audio/nodes/processor_base.h"

namespace audio {

void GraphPlayer::setProcessor(juce::AudioProcessor* processor) {
    if (processor == processor_) {
        return;
    }
    juce::AudioProcessor* previous = nullptr;
    {
        const juce::SpinLock::ScopedLockType lock(lock_);
        previous = processor_;
        processor_ = nullptr;
        ready_ = 0;
    }
    if (previous != nullptr && blockSize_ > 0) {
        previous->releaseResources();
    }
    if (processor != nullptr && blockSize_ > 0) {
        processor->setPlayConfigDetails(0, kChannels, sampleRate_, blockSize_);
        processor->prepareToPlay(sampleRate_, blockSize_);
    }
    {
        const juce::SpinLock::ScopedLockType lock(lock_);
        processor_ = processor;
    }
    refresh();
}

void GraphPlayer::refresh() {
    if (processor_ == nullptr || blockSize_ <= 0) {
        return;
    }
    const juce::SpinLock::ScopedLockType lock(lock_);
    const ProcessorBase::DryRunScope dryRun;
    dryBuffer_.clear();
    processor_->processBlock(dryBuffer_, midi_);
    midi_.clear();
}

void GraphPlayer::audioDeviceAboutToStart(juce::AudioIODevice* device) {
    if (onDeviceStarting) {
        onDeviceStarting(device);
    }
    const juce::SpinLock::ScopedLockType lock(lock_);
    sampleRate_ = device->getCurrentSampleRate();
    blockSize_ = std::max(1, device->getCurrentBufferSizeSamples());
    buffer_.setSize(kChannels, blockSize_);
    dryBuffer_.setSize(kChannels, blockSize_);
    ready_ = 0;
    midi_.ensureSize(2048);
    if (processor_ != nullptr) {
        processor_->setPlayConfigDetails(0, kChannels, sampleRate_, blockSize_);
        processor_->prepareToPlay(sampleRate_, blockSize_);
        const ProcessorBase::DryRunScope dryRun;
        processor_->processBlock(dryBuffer_, midi_);
        midi_.clear();
    }
}

void GraphPlayer::audioDeviceStopped() {
    const juce::SpinLock::ScopedLockType lock(lock_);
    if (processor_ != nullptr && blockSize_ > 0) {
        processor_->releaseResources();
    }
    sampleRate_ = 0.0;
    blockSize_ = 0;
    ready_ = 0;
}

void GraphPlayer::audioDeviceIOCallbackWithContext(const float* const*, int, float* const* outputs, int numOutputs,
                                                   int numSamples, const juce::AudioIODeviceCallbackContext&) {
    const juce::ScopedNoDenormals noDenormals;
    const juce::SpinLock::ScopedTryLockType lock(lock_);
    const int block = buffer_.getNumSamples();
    if (!lock.isLocked() || processor_ == nullptr || block == 0 || blockSize_ == 0) {
        for (int ch = 0; ch < numOutputs; ++ch) {
            if (outputs[ch] != nullptr) {
                juce::FloatVectorOperations::clear(outputs[ch], numSamples);
            }
        }
        return;
    }
    for (int offset = 0; offset < numSamples;) {
        if (ready_ == 0) {
            buffer_.clear();
            processor_->processBlock(buffer_, midi_);
            midi_.clear();
            ready_ = block;
        }
        const int from = block - ready_;
        const int n = std::min(ready_, numSamples - offset);
        for (int ch = 0; ch < numOutputs; ++ch) {
            if (outputs[ch] == nullptr) {
                continue;
            }
            if (ch < kChannels) {
                juce::FloatVectorOperations::copy(outputs[ch] + offset, buffer_.getReadPointer(ch, from), n);
            } else {
                juce::FloatVectorOperations::clear(outputs[ch] + offset, n);
            }
        }
        ready_ -= n;
        offset += n;
    }
}

}  // namespace audio
