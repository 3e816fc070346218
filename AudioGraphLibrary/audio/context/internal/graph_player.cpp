#include "audio/context/internal/graph_player.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "audio/nodes/processor_base.h"

namespace audio {
namespace {

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

GraphPlayer::EditScope::EditScope(GraphPlayer& player, bool bridge) : player_(player) { player_.beginEdit(bridge); }

GraphPlayer::EditScope::~EditScope() { player_.endEdit(); }

void GraphPlayer::setProcessor(juce::AudioProcessor* processor) {
    if (processor == processor_) {
        return;
    }
    juce::AudioProcessor* previous = nullptr;
    {
        const juce::SpinLock::ScopedLockType lock(lock_);
        previous = processor_;
        processor_ = nullptr;
        discard_.store(true, std::memory_order_release);
    }
    if (previous != nullptr && blockSize_ > 0) {
        previous->releaseResources();
    }
    if (processor != nullptr && blockSize_ > 0) {
        processor->setPlayConfigDetails(0, kChannels, sampleRate_, blockSize_);
        processor->prepareToPlay(sampleRate_, blockSize_);
    }
    // Its first block runs here, before the device thread may take it: nothing played before it.
    const juce::SpinLock::ScopedLockType lock(lock_);
    processor_ = processor;
    if (processor_ != nullptr && blockSize_ > 0) {
        const ProcessorBase::DryRunScope dryRun;
        dryBuffer_.clear();
        processor_->processBlock(dryBuffer_, midi_);
        midi_.clear();
    }
}

void GraphPlayer::beginEdit(bool bridge) {
    if (bridge && processor_ != nullptr && blockSize_ > 0) {
        const uint64_t served = aheadServed_.load(std::memory_order_acquire);
        aheadWanted_.store(true, std::memory_order_release);
        // Bounded: a device thread that stalls longer plays silence for the edit, as it would
        // have anyway.
        const int64_t periodMs = std::max<int64_t>(1, static_cast<int64_t>(1000.0 * blockSize_ / sampleRate_));
        const int64_t deadline = NowMs() + std::min<int64_t>((kAheadBlocks + 4) * periodMs, 500);
        auto callingBack = [&] {
            return callbackThread_.load(std::memory_order_relaxed) != juce::Thread::getCurrentThreadId() &&
                   NowMs() - lastCallbackMs_.load(std::memory_order_relaxed) <= 4 * periodMs;
        };
        while (aheadServed_.load(std::memory_order_acquire) == served && callingBack() && NowMs() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    lock_.enter();
    aheadWanted_.store(false, std::memory_order_release);
}

void GraphPlayer::endEdit() {
    if (processor_ != nullptr && blockSize_ > 0) {
        const ProcessorBase::DryRunScope dryRun;
        dryBuffer_.clear();
        processor_->processBlock(dryBuffer_, midi_);
        midi_.clear();
    }
    lock_.exit();
}

void GraphPlayer::audioDeviceAboutToStart(juce::AudioIODevice* device) {
    if (onDeviceStarting) {
        onDeviceStarting(device);
    }
    const juce::SpinLock::ScopedLockType lock(lock_);
    sampleRate_ = device->getCurrentSampleRate();
    blockSize_ = std::max(1, device->getCurrentBufferSizeSamples());
    for (auto& block : blocks_) {
        block.setSize(kChannels, blockSize_);
    }
    dryBuffer_.setSize(kChannels, blockSize_);
    current_ = 0;
    ready_ = 0;
    ahead_ = 0;
    discard_.store(false, std::memory_order_relaxed);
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
    ahead_ = 0;
}

void GraphPlayer::renderInto(juce::AudioBuffer<float>& block) {
    block.clear();
    processor_->processBlock(block, midi_);
    midi_.clear();
}

void GraphPlayer::play(float* const* outputs, int numOutputs, int numSamples, bool mayRender) {
    const int block = blocks_[0].getNumSamples();
    for (int offset = 0; offset < numSamples;) {
        if (ready_ == 0) {
            if (ahead_ > 0) {
                current_ = (current_ + 1) % kRing;
                --ahead_;
            } else if (mayRender) {
                renderInto(blocks_[static_cast<size_t>(current_)]);
            } else {
                for (int ch = 0; ch < numOutputs; ++ch) {
                    if (outputs[ch] != nullptr) {
                        juce::FloatVectorOperations::clear(outputs[ch] + offset, numSamples - offset);
                    }
                }
                return;
            }
            ready_ = block;
        }
        const auto& current = blocks_[static_cast<size_t>(current_)];
        const int from = block - ready_;
        const int n = std::min(ready_, numSamples - offset);
        for (int ch = 0; ch < numOutputs; ++ch) {
            if (outputs[ch] == nullptr) {
                continue;
            }
            if (ch < kChannels) {
                juce::FloatVectorOperations::copy(outputs[ch] + offset, current.getReadPointer(ch, from), n);
            } else {
                juce::FloatVectorOperations::clear(outputs[ch] + offset, n);
            }
        }
        ready_ -= n;
        offset += n;
    }
}

void GraphPlayer::audioDeviceIOCallbackWithContext(const float* const*, int, float* const* outputs, int numOutputs,
                                                   int numSamples, const juce::AudioIODeviceCallbackContext&) {
    const juce::ScopedNoDenormals noDenormals;
    callbackThread_.store(juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
    lastCallbackMs_.store(NowMs(), std::memory_order_relaxed);
    const juce::SpinLock::ScopedTryLockType lock(lock_);
    if (!lock.isLocked()) {
        // The message thread is editing the graph: play what was rendered ahead for it (the
        // processor itself is not ours to look at now).
        if (!discard_.load(std::memory_order_acquire) && blocks_[0].getNumSamples() > 0) {
            play(outputs, numOutputs, numSamples, false);
        } else {
            for (int ch = 0; ch < numOutputs; ++ch) {
                if (outputs[ch] != nullptr) {
                    juce::FloatVectorOperations::clear(outputs[ch], numSamples);
                }
            }
        }
        return;
    }
    if (discard_.exchange(false, std::memory_order_acq_rel)) {
        ready_ = 0;
        ahead_ = 0;
    }
    if (processor_ == nullptr || blockSize_ == 0 || blocks_[0].getNumSamples() == 0) {
        for (int ch = 0; ch < numOutputs; ++ch) {
            if (outputs[ch] != nullptr) {
                juce::FloatVectorOperations::clear(outputs[ch], numSamples);
            }
        }
        return;
    }
    play(outputs, numOutputs, numSamples, true);
    if (aheadWanted_.load(std::memory_order_acquire)) {
        if (ahead_ < kAheadBlocks) {
            renderInto(blocks_[static_cast<size_t>((current_ + 1 + ahead_) % kRing)]);
            ++ahead_;
        }
        if (ahead_ == kAheadBlocks) {
            aheadServed_.fetch_add(1, std::memory_order_release);
        }
    }
}

}  // namespace audio
