#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace audio {

/// The process-wide table of decoded piano notes: interleaved stereo float per MIDI note. Filled
/// once at engine start from a worker thread and read by the audio thread without locking; a
/// replaced note's samples are kept until process exit, because a voice may still be reading them.
class PianoSampleTable {
public:
    struct Note {
        const float* samples = nullptr;
        int64_t length = 0;  // counted in floats, two per frame
    };

    constexpr PianoSampleTable() = default;
    static PianoSampleTable& Instance();

    /// Any thread; an empty note for one never stored or outside 0..127.
    Note Get(int note) const;
    /// Control threads.
    void Store(int note, std::vector<float> interleaved);

private:
    struct Block {
        std::vector<float> samples;
    };
    std::array<std::atomic<const Block*>, 128> notes_{};
    std::mutex mutex_;
    std::vector<std::unique_ptr<Block>> blocks_;
};

}  // namespace audio
