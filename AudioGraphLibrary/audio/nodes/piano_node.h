#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "audio/nodes/processor_base.h"

namespace audio {

class NoteVoices;

/// The keyboard's piano in the fixed graph: key previews (the first half of a sampled note under a
/// falling gain) and 128 note voices, sampled for 24..96 from the process-wide PianoSampleTable,
/// which it fills. Note and key calls come from the GUI and MIDI threads and are queued to the
/// next block; processBlock runs on the thread running the graph.
class PianoNode : public ProcessorBase {
public:
    static constexpr int kFirstKey = 24;
    static constexpr int kLastKey = 96;
    static constexpr double kSampleSeconds = 2.3;

    explicit PianoNode(int sampleRate);
    ~PianoNode() override;

    const juce::String getName() const override { return "PianoNode"; }
    /// Prepares the voices; the node's own rate, which the samples are decoded at, stays.
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /// Decodes one encoded sample (2 channels at the node's rate, 2.3 s) into the sample table and
    /// keeps the bytes for a later rate change. False, with a log line and the table entry left
    /// as it was, for a note outside 24..96 or bytes that do not decode.
    bool LoadPitch(const std::vector<char>& bytes, int note);
    /// Keeps a note's encoded sample without decoding it: the note is decoded on a worker when it
    /// is first asked for (a key, a note-on, RequestPitch) or when the table is warmed, so nothing
    /// is decoded (and FFmpeg not loaded) before. False for a note outside 24..96 or no bytes.
    bool SetPitchSource(std::vector<char> bytes, int note);
    /// Queues every note with a source that has no block at the node's rate yet, the keys nearest
    /// the middle of the keyboard (where most melodies lie) first; the workers decode them.
    void WarmPitches();
    /// Control threads: the note's block, if it has a source and no block at the node's rate, is
    /// decoded ahead of anything warming queued. Keys and note-ons ask for it themselves.
    void RequestPitch(int note);
    /// Takes the new device rate and re-decodes every decoded note at it on a worker thread; until
    /// a note is done it keeps playing its old block.
    void resetSampleRate(int rate);
    /// Control threads: waits until no decode is queued or running (tests, shutdown).
    void waitForDecoding();

    /// Notes 0..127; others are ignored.
    void noteOn(int note);
    void noteOff(int note);
    void allNotesOff();
    bool isNoteOn(int note) const;
    /// Starts a preview of key 24..96 unless it is the key started last; 1 when started, else 0.
    int playKey(int key);

private:
    enum class Queue { urgent, warm };

    /// A decoding thread's own float buffers, kept from note to note: fresh ones per note would
    /// fault in their pages every time, which costs more than the decode.
    struct DecodeBuffers {
        std::vector<float> stereo;  // the note, interleaved
        std::vector<float> mono;    // a mono source before it is spread over two channels
    };
    /// Decodes `bytes` at `rate` into `buffers.stereo`, reporting progress (samples of it that are
    /// final) as the decoder goes; false, with a log line, when they do not decode.
    static bool Decode(const std::vector<char>& bytes, int note, int rate, DecodeBuffers& buffers,
                       const std::function<void(uint64_t)>& progress = {});
    void renderKeys(juce::AudioBuffer<float>& buffer);
    void enqueue(int note, Queue queue);
    /// With queueMutex_ held; true when the note was queued.
    bool enqueueLocked(int note, Queue queue);
    /// Queues the notes for warming, nearest the middle of the keyboard first.
    void enqueueWarm(std::vector<int> notes);
    /// Worker loop: urgent notes only, or urgent notes first and then the warm queue.
    void work(bool urgentOnly);
    /// Returns the queue to put the note in again when its source or rate changed during the decode.
    std::optional<Queue> decodeQueued(int note, DecodeBuffers& scratch);

    std::unique_ptr<NoteVoices> voices_;
    std::array<bool, 128> keys_{};  // audio thread: previews sounding
    std::atomic<int> lastKey_{-1};
    std::array<std::atomic<bool>, 128> held_{};

    // Encoded samples by note and the rate each note's block was decoded at (0: none). A source
    // or rate change moves the note's generation on, so a decode begun before it is not stored.
    std::mutex decodeMutex_;
    std::array<std::vector<char>, 128> encoded_{};
    std::array<int, 128> decodedRate_{};
    std::array<uint64_t, 128> generation_{};

    // Workers started with the first decode asked for. The first takes pressed keys only, so a key
    // pressed while the table warms waits for its own decode alone; the others warm the table and
    // also take a pressed key before their next warm note, so keys pressed in quick succession
    // do not queue behind one decode.
    static constexpr int kWorkers = 3;
    std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    std::deque<int> urgent_;
    std::deque<int> warm_;
    std::array<bool, 128> queued_{};
    std::array<bool, 128> inDecode_{};
    int decoding_ = 0;
    bool stopping_ = false;
    std::array<std::thread, kWorkers> workers_;
};

}  // namespace audio
