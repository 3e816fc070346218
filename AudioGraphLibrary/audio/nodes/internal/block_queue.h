#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace audio {

/// A bounded hand-over of rendered blocks from the export thread (the one producer) to the
/// thread that encodes them (the one consumer). The slots are allocated once by the
/// constructor; push waits while all are full, pop while all are empty. A waiting side is woken
/// only once a quarter of the slots is ready for it (or at close), not for every block: a
/// wake-up per block costs more than encoding a block of PCM. After close, pop still returns
/// what was pushed before and then false.
class BlockQueue {
public:
    BlockQueue(int depth, int channels, int samples);
    BlockQueue(const BlockQueue&) = delete;
    BlockQueue& operator=(const BlockQueue&) = delete;

    /// Producer: opens the queue for a new run, empty. Only while no consumer runs.
    void reset();
    /// Producer: copies the block and its last flag into the next free slot.
    void push(const juce::AudioBuffer<float>& block, bool last);
    /// Producer: no more blocks; wakes a waiting consumer.
    void close();

    /// Consumer: the oldest block, valid until the next pop; false once closed and drained.
    bool pop(const juce::AudioBuffer<float>*& block, bool& last);

private:
    struct Slot {
        juce::AudioBuffer<float> block;
        bool last = false;
    };

    std::vector<Slot> slots_;
    size_t batch_ = 1;  // blocks (or free slots) worth waking the other side for
    std::mutex mutex_;
    std::condition_variable spaceFree_;
    std::condition_variable blocksReady_;
    size_t head_ = 0;       // next slot to pop
    size_t count_ = 0;      // filled slots, including the one the consumer holds
    bool holding_ = false;  // the consumer still reads the slot before head_
    bool closed_ = false;
    bool producerWaits_ = false;
    bool consumerWaits_ = false;
};

}  // namespace audio
