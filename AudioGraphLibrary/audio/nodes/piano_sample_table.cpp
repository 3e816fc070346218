#include "audio/nodes/piano_sample_table.h"

#include <algorithm>
#include <cmath>

namespace audio {

// Not zeroed when made: a first decode writes it front to back, and nothing past `ready` is read,
// so its pages are touched once, as the decode reaches them.
struct PianoSampleBlock {
    explicit PianoSampleBlock(int64_t size) : samples(new int16_t[static_cast<size_t>(size)]), length(size) {}
    std::unique_ptr<int16_t[]> samples;
    const int64_t length;
    std::atomic<int64_t> ready{0};
};

namespace {
// Constant-initialised: the audio thread never meets a first-use guard.
constinit PianoSampleTable table;

bool InRange(int note) { return note >= 0 && note < 128; }

int16_t Rounded(float v) { return static_cast<int16_t>(std::clamp(std::lrint(v * 32768.0f), -32768L, 32767L)); }
}  // namespace

PianoSampleTable& PianoSampleTable::Instance() { return table; }

// Sequentially consistent on both sides: a writer that swapped a block and then sees no reader
// knows every later reader loads the new block.
PianoSampleTable::ReadScope::ReadScope() { table.readers_.fetch_add(1, std::memory_order_seq_cst); }

PianoSampleTable::ReadScope::~ReadScope() { table.readers_.fetch_sub(1, std::memory_order_seq_cst); }

PianoSampleTable::Note PianoSampleTable::Get(int note) const {
    if (!InRange(note)) {
        return {};
    }
    const Block* block = notes_[static_cast<size_t>(note)].load(std::memory_order_seq_cst);
    if (block == nullptr) {
        return {};
    }
    return {block->samples.get(), block->length, block->ready.load(std::memory_order_acquire)};
}

bool PianoSampleTable::IsPending(int note) const {
    return InRange(note) && pending_[static_cast<size_t>(note)].load(std::memory_order_acquire);
}

void PianoSampleTable::SetPending(int note, bool pending) {
    if (InRange(note)) {
        pending_[static_cast<size_t>(note)].store(pending, std::memory_order_release);
    }
}

void PianoSampleTable::Store(int note, const std::vector<float>& interleaved) {
    if (!InRange(note)) {
        return;
    }
    // No samples clear the entry.
    std::shared_ptr<Block> block;
    if (!interleaved.empty()) {
        block = std::make_shared<Block>(static_cast<int64_t>(interleaved.size()));
        std::transform(interleaved.begin(), interleaved.end(), block->samples.get(), Rounded);
        block->ready.store(static_cast<int64_t>(interleaved.size()), std::memory_order_release);
    }
    Publish(note, std::move(block));
}

PianoSampleTable::Filling PianoSampleTable::Begin(int note, int64_t length) {
    Filling filling;
    if (!InRange(note) || length <= 0) {
        return filling;
    }
    filling.keep_ = std::make_shared<Block>(length);
    filling.block_ = filling.keep_.get();
    Publish(note, filling.keep_);
    return filling;
}

void PianoSampleTable::Publish(int note, std::shared_ptr<Block> block) {
    std::lock_guard<std::mutex> lock(mutex_);
    notes_[static_cast<size_t>(note)].store(block.get(), std::memory_order_seq_cst);
    pending_[static_cast<size_t>(note)].store(false, std::memory_order_release);
    auto& owner = owned_[static_cast<size_t>(note)];
    if (owner != nullptr) {
        retired_.push_back(std::move(owner));
    }
    owner = std::move(block);
    CollectLocked();
}

void PianoSampleTable::Filling::Advance(const float* interleaved, int64_t upTo) {
    if (block_ == nullptr) {
        return;
    }
    upTo = std::min(upTo, block_->length);
    if (upTo <= done_) {
        return;
    }
    std::transform(interleaved + done_, interleaved + upTo, block_->samples.get() + done_, Rounded);
    done_ = upTo;
    block_->ready.store(done_, std::memory_order_release);
}

void PianoSampleTable::Filling::Finish(const float* interleaved) {
    if (block_ != nullptr) {
        Advance(interleaved, block_->length);
    }
}

void PianoSampleTable::Filling::Abandon() {
    if (block_ != nullptr) {
        std::fill(block_->samples.get() + done_, block_->samples.get() + block_->length, int16_t{0});
        done_ = block_->length;
        block_->ready.store(done_, std::memory_order_release);
    }
}

bool PianoSampleTable::Collect() {
    std::lock_guard<std::mutex> lock(mutex_);
    CollectLocked();
    return retired_.empty();
}

void PianoSampleTable::CollectLocked() {
    // A retired block a decode still fills is kept alive by that decode, which frees it last.
    if (!retired_.empty() && readers_.load(std::memory_order_seq_cst) == 0) {
        retired_.clear();
    }
}

}  // namespace audio
