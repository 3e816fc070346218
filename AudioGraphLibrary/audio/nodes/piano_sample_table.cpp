#include "audio/nodes/piano_sample_table.h"

namespace audio {

namespace {
// Constant-initialised: the audio thread never meets a first-use guard.
constinit PianoSampleTable table;
}  // namespace

PianoSampleTable& PianoSampleTable::Instance() { return table; }

PianoSampleTable::Note PianoSampleTable::Get(int note) const {
    if (note < 0 || note >= static_cast<int>(notes_.size())) {
        return {};
    }
    const Block* block = notes_[static_cast<size_t>(note)].load(std::memory_order_acquire);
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
    notes_[static_cast<size_t>(note)].store(block.get(), std::memory_order_release);
    blocks_.push_back(std::move(block));
}

}  // namespace audio
