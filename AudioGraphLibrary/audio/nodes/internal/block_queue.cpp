/*
 * Passes audio blocks from one producer to one consumer through a ring of preallocated slots. The
 * mutex guards only the indices and flags; samples are copied in and read out without it, which
 * works because a slot is counted only after its copy and given back only at the consumer's next
 * pop. A waiting side sleeps until a batch is ready, so a run has to end with close, or a waiting
 * consumer would not get a last partial batch.
 */
#include "audio/nodes/internal/block_queue.h"

#include <algorithm>

namespace audio {

// Eight slots give a batch of 2; three give 3 / 4 = 0, which is raised to 1.
BlockQueue::BlockQueue(int depth, int channels, int samples)
    : slots_(static_cast<size_t>(std::max(1, depth))), batch_(std::max<size_t>(1, slots_.size() / 4)) {
    for (auto& slot : slots_) {
        slot.block.setSize(channels, samples);
    }
}

void BlockQueue::reset() {
    const std::lock_guard<std::mutex> lock(mutex_);
    head_ = 0;
    count_ = 0;
    holding_ = false;
    closed_ = false;
    producerWaits_ = false;
    consumerWaits_ = false;
}

void BlockQueue::push(const juce::AudioBuffer<float>& block, bool last) {
    size_t tail = 0;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (count_ == slots_.size()) {
            producerWaits_ = true;
            spaceFree_.wait(lock, [this] { return count_ + batch_ <= slots_.size(); });
            producerWaits_ = false;
        }
        // A held slot is still counted but lies before head_, so it is taken off: with 8 slots,
        // head_ 3, count_ 4 and one held, slots 2 to 5 are filled and tail is 6. A pop leaves this
        // sum unchanged modulo the ring size, so tail stays right after the lock is released.
        tail = (head_ + count_ - (holding_ ? 1 : 0)) % slots_.size();
    }
    // The slot is the producer's until it is counted: the consumer never reads past count_.
    Slot& slot = slots_[tail];
    slot.block.setSize(block.getNumChannels(), block.getNumSamples(), false, false, true);
    for (int ch = 0; ch < block.getNumChannels(); ++ch) {
        slot.block.copyFrom(ch, 0, block, ch, 0, block.getNumSamples());
    }
    slot.last = last;
    bool wake = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++count_;
        wake = consumerWaits_ && count_ >= batch_;
    }
    if (wake) {
        blocksReady_.notify_one();
    }
}

void BlockQueue::close() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    blocksReady_.notify_one();
}

bool BlockQueue::pop(const juce::AudioBuffer<float>*& block, bool& last) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (holding_) {
        // The block handed out last time has been used: its slot is free again.
        holding_ = false;
        --count_;
        if (producerWaits_ && count_ + batch_ <= slots_.size()) {
            spaceFree_.notify_one();
        }
    }
    if (count_ == 0 && !closed_) {
        consumerWaits_ = true;
        blocksReady_.wait(lock, [this] { return count_ >= batch_ || closed_; });
        consumerWaits_ = false;
    }
    if (count_ == 0) {
        return false;
    }
    Slot& slot = slots_[head_];
    head_ = (head_ + 1) % slots_.size();
    holding_ = true;
    block = &slot.block;
    last = slot.last;
    return true;
}

}  // namespace audio
