#include "audio/context/internal/graph_player.h"

#include <algorithm>

namespace audio {
namespace {

bool OnMessageThread() { return juce::MessageManager::existsAndIsCurrentThread(); }

void ClearOutputs(float* const* outputs, int numOutputs, int from, int numSamples) {
    for (int ch = 0; ch < numOutputs; ++ch) {
        if (outputs[ch] != nullptr) {
            juce::FloatVectorOperations::clear(outputs[ch] + from, numSamples - from);
        }
    }
}

}  // namespace

GraphPlayer::~GraphPlayer() { dropPlans(); }

std::unique_ptr<RenderPlan> GraphPlayer::bake() const {
    if (graph_ == nullptr) {
        return std::make_unique<RenderPlan>();
    }
    return RenderPlan::build(*graph_, blockSize_, kChannels);
}

void GraphPlayer::setGraph(juce::AudioProcessorGraph* graph) {
    JUCE_ASSERT_MESSAGE_THREAD
    if (graph == graph_) {
        return;
    }
    juce::AudioProcessorGraph* previous = graph_;
    graph_ = graph;
    if (blockSize_ == 0) {
        if (previous != nullptr && previous == detached_) {
            detached_ = nullptr;
        }
        return;
    }
    if (previous != nullptr) {
        detached_ = previous;
    }
    if (graph_ != nullptr) {
        // Nothing the device renders belongs to this graph yet, so preparing it here is safe.
        graph_->setPlayConfigDetails(0, kChannels, sampleRate_, blockSize_);
        graph_->prepareToPlay(sampleRate_, blockSize_);
        if (graph_ == detached_) {
            detached_ = nullptr;
        }
    }
    stale_ = false;
    publish(bake());
}

void GraphPlayer::graphChanged() {
    JUCE_ASSERT_MESSAGE_THREAD
    if (blockSize_ == 0) {
        return;
    }
    stale_ = false;
    publish(bake());
}

void GraphPlayer::releaseRetired() { delete retired_.exchange(nullptr, std::memory_order_acq_rel); }

void GraphPlayer::publish(std::unique_ptr<RenderPlan> plan) {
    // The device thread takes a plan only while the retired slot is empty, so it is emptied
    // both before and after: whichever way the two threads interleave, the new plan is taken at
    // the next callback.
    releaseRetired();
    // A plan still waiting was never taken, so it is ours to free.
    delete pending_.exchange(plan.release(), std::memory_order_acq_rel);
    releaseRetired();
}

void GraphPlayer::dropPlans() {
    delete pending_.exchange(nullptr, std::memory_order_acq_rel);
    delete retired_.exchange(nullptr, std::memory_order_acq_rel);
    delete current_;
    current_ = nullptr;
    ready_ = 0;
}

void GraphPlayer::audioDeviceAboutToStart(juce::AudioIODevice* device) {
    if (onDeviceStarting) {
        onDeviceStarting(device);
    }
    dropPlans();
    sampleRate_ = device->getCurrentSampleRate();
    blockSize_ = std::max(1, device->getCurrentBufferSizeSamples());
    block_.setSize(kChannels, blockSize_);
    block_.clear();
    if (graph_ != nullptr) {
        graph_->setPlayConfigDetails(0, kChannels, sampleRate_, blockSize_);
        graph_->prepareToPlay(sampleRate_, blockSize_);
    }
    // Only the message thread rebuilds the graph at once (and so prepares its nodes): started
    // elsewhere, the device plays silence until the owner rebuilds.
    stale_ = graph_ != nullptr && !OnMessageThread();
    current_ = stale_ ? new RenderPlan() : bake().release();
}

void GraphPlayer::audioDeviceStopped() {
    if (graph_ != nullptr && blockSize_ > 0) {
        graph_->releaseResources();
    }
    if (detached_ != nullptr) {
        detached_->releaseResources();
        detached_ = nullptr;
    }
    dropPlans();
    sampleRate_ = 0.0;
    blockSize_ = 0;
    stale_ = false;
}

void GraphPlayer::audioDeviceIOCallbackWithContext(const float* const*, int, float* const* outputs, int numOutputs,
                                                   int numSamples, const juce::AudioIODeviceCallbackContext&) {
    const juce::ScopedNoDenormals noDenormals;
    // Swap pointers, never delete: the old plan goes back to the message thread. Only while its
    // slot is empty, so no plan is ever dropped here.
    if (retired_.load(std::memory_order_acquire) == nullptr) {
        if (RenderPlan* next = pending_.exchange(nullptr, std::memory_order_acq_rel)) {
            retired_.store(current_, std::memory_order_release);
            current_ = next;
        }
    }
    if (current_ == nullptr || blockSize_ == 0) {
        ClearOutputs(outputs, numOutputs, 0, numSamples);
        return;
    }
    for (int offset = 0; offset < numSamples;) {
        if (ready_ == 0) {
            current_->render(block_);
            ready_ = blockSize_;
        }
        const int from = blockSize_ - ready_;
        const int n = std::min(ready_, numSamples - offset);
        for (int ch = 0; ch < numOutputs; ++ch) {
            if (outputs[ch] == nullptr) {
                continue;
            }
            if (ch < kChannels) {
                juce::FloatVectorOperations::copy(outputs[ch] + offset, block_.getReadPointer(ch, from), n);
            } else {
                juce::FloatVectorOperations::clear(outputs[ch] + offset, n);
            }
        }
        ready_ -= n;
        offset += n;
    }
}

}  // namespace audio
