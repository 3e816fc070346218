#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace audio {

/// The process-wide table of decoded piano notes: interleaved stereo float per MIDI note. Filled
/// from worker threads (engine start, a re-decode after a rate change) and read by audio threads
/// without locking. Readers hold a ReadScope while they use a note's samples; a replaced block is
/// freed only once no scope is open, so a voice never reads freed memory.
class PianoSampleTable {
public:
    struct Note {
        const float* samples = nullptr;
        int64_t length = 0;  // counted in floats, two per frame
    };

    /// Audio threads: open around every use of Get's samples. Never blocks or allocates.
    class ReadScope {
    public:
        ReadScope();
        ~ReadScope();
        ReadScope(const ReadScope&) = delete;
        ReadScope& operator=(const ReadScope&) = delete;
    };

    constexpr PianoSampleTable() = default;
    static PianoSampleTable& Instance();

    /// Any thread; an empty note for one never stored or outside 0..127.
    Note Get(int note) const;
    /// Control threads. The note's previous block is retired, not freed.
    void Store(int note, std::vector<float> interleaved);
    /// Control threads: frees retired blocks when no reader is inside a scope; true when none is left.
    bool Collect();

private:
    struct Block {
        std::vector<float> samples;
    };
    void CollectLocked();

    std::array<std::atomic<const Block*>, 128> notes_{};
    std::atomic<int> readers_{0};
    std::mutex mutex_;
    std::array<std::unique_ptr<Block>, 128> owned_{};
    std::vector<std::unique_ptr<Block>> retired_;
};

}  // namespace audio
