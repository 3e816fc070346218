#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace audio {

struct PianoSampleBlock;

/// The process-wide table of decoded piano notes: interleaved stereo 16-bit samples per MIDI note
/// (a float sample is the stored value times kScale), about half a megabyte a note. Filled from
/// worker threads (each note when first used or when the editor warms the table, again after a
/// rate change) and read by audio threads without locking. A first decode publishes its block at
/// once and makes it ready front to back as it goes, so a key can sound long before the note is
/// whole. Readers hold a ReadScope while they use a note's samples; a replaced block is freed
/// only once no scope is open and no decode still fills it, so a voice never reads freed memory.
class PianoSampleTable {
public:
    static constexpr float kScale = 1.0f / 32768.0f;

    struct Note {
        const int16_t* samples = nullptr;
        int64_t length = 0;  // counted in samples, two per frame
        int64_t ready = 0;   // samples [0, ready) are decoded; `length` once the note is whole

        /// Whether frames [frame, frame + n) can be read. A note not started yet (frame 0) also
        /// waits for a lead of a sixteenth of its length, so its decode stays ahead of it.
        bool Readable(int64_t frame, int n) const {
            const int64_t end = 2 * (frame + n);
            return end <= ready && (frame > 0 || ready == length || end + length / 16 <= ready);
        }
    };

    /// Audio threads: open around every use of Get's samples. Never blocks or allocates.
    class ReadScope {
    public:
        ReadScope();
        ~ReadScope();
        ReadScope(const ReadScope&) = delete;
        ReadScope& operator=(const ReadScope&) = delete;
    };

    /// A decode filling a published block front to back (Begin).
    class Filling {
    public:
        /// Rounds floats [done, upTo) of the note's samples (the whole decode's buffer) into the
        /// block and makes them readable.
        void Advance(const float* interleaved, int64_t upTo);
        /// The rest is what it is (silence where the decode ended short): the note is whole.
        void Finish(const float* interleaved);
        /// A decode that failed: what was not filled stays silent, and the note is whole.
        void Abandon();

    private:
        friend class PianoSampleTable;
        PianoSampleBlock* block_ = nullptr;
        std::shared_ptr<PianoSampleBlock> keep_;
        int64_t done_ = 0;
    };

    constexpr PianoSampleTable() = default;
    static PianoSampleTable& Instance();

    /// Any thread; an empty note for one never stored or outside 0..127.
    Note Get(int note) const;
    /// Any thread: the note has no block yet but one is on its way (its source is known), so a
    /// key pressed now waits for it instead of ending at once.
    bool IsPending(int note) const;
    /// Control threads.
    void SetPending(int note, bool pending);
    /// Control threads. Float samples are rounded to 16 bits (clipped to full scale); none clear
    /// the entry. The note's previous block is retired, not freed.
    void Store(int note, const std::vector<float>& interleaved);
    /// Control threads: publishes a block of `length` samples with nothing readable yet, for the
    /// caller to fill; the previous block is retired.
    Filling Begin(int note, int64_t length);
    /// Control threads: frees retired blocks when no reader is inside a scope; true when none is left.
    bool Collect();

private:
    using Block = PianoSampleBlock;
    void Publish(int note, std::shared_ptr<Block> block);
    void CollectLocked();

    std::array<std::atomic<const Block*>, 128> notes_{};
    std::array<std::atomic<bool>, 128> pending_{};
    std::atomic<int> readers_{0};
    std::mutex mutex_;
    std::array<std::shared_ptr<Block>, 128> owned_{};
    std::vector<std::shared_ptr<Block>> retired_;
};

}  // namespace audio
