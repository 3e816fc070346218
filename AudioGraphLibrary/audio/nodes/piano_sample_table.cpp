#include "audio/nodes/piano_sample_table.h"

namespace audio {

namespace {
// Constant-initialised: the audio thread never meets a first-use guard.
constinit PianoSampleTable table;
}  // namespace

PianoSampleTable& PianoSampleTable::Instance() { return table; }

// Sequentially consistent on both sides: a writer that swapped a block and then sees no reader
// knows every later reader loads the new block.
PianoSampleTable::ReadScope::ReadScope() { table.readers_.fetch_add(1, std::memory_order_seq_cst); }

PianoSampleTable::ReadScope::~ReadScope() { table.readers_.fetch_sub(1, std::memory_order_seq_cst); }

PianoSampleTable::Note PianoSampleTable::Get(int note) const {
    if (note < 0 || note >= static_cast<int>(notes_.size())) {
        return {};
    }
    const Block* block = notes_[static_cast<size_t>(note)].load(std::memory_order_seq_cst);
    if (block == nullptr) {
        return {};
    }
    return {block->samples.data(), static_cast<int64_t>(block->samples.size())};
}

void PianoSampleTable::Store(int note, std::vector<float> interleaved) {
    if (note < 0 || note >= static_cast<int>(notes_.size())) {
        return;
    }
    auto block = std::make_unique<Block>(Block{std::move(interleaved)});
    std::lock_guard<std::mutex> lock(mutex_);
    notes_[static_cast<size_t>(note)].store(block.get(), std::memory_order_seq_cst);
    auto& owner = owned_[static_cast<size_t>(note)];
    if (owner != nullptr) {
        retired_.push_back(std::move(owner));
    }
    owner = std::move(block);
    CollectLocked();
}

bool PianoSampleTable::Collect() {
    std::lock_guard<std::mutex> lock(mutex_);
    CollectLocked();
    return retired_.empty();
}

void PianoSampleTable::CollectLocked() {
    if (!retired_.empty() && readers_.load(std::memory_order_seq_cst) == 0) {
        retired_.clear();
    }
}

}  // namespace audio
