#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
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
    /// Takes the new device rate and re-decodes every loaded note at it on a worker thread; until
    /// a note is done it keeps playing its old block.
    void resetSampleRate(int rate);
    /// Control threads: waits for a running re-decode (tests, shutdown).
    void waitForDecoding();

    /// Notes 0..127; others are ignored.
    void noteOn(int note);
    void noteOff(int note);
    void allNotesOff();
    bool isNoteOn(int note) const;
    /// Starts a preview of key 24..96 unless it is the key started last; 1 when started, else 0.
    int playKey(int key);

private:
    void decodeInto(const std::vector<char>& bytes, int note, int rate, bool* ok);
    void renderKeys(juce::AudioBuffer<float>& buffer);

    std::unique_ptr<NoteVoices> voices_;
    std::array<bool, 128> keys_{};  // audio thread: previews sounding
    std::atomic<int> lastKey_{-1};
    std::array<std::atomic<bool>, 128> held_{};

    // Encoded samples by note, kept for re-decoding; decodeMutex_ orders a load against a re-decode.
    std::mutex decodeMutex_;
    std::array<std::vector<char>, 128> encoded_{};
    std::mutex workerMutex_;
    std::thread worker_;
    std::atomic<bool> cancel_{false};
};

}  // namespace audio
