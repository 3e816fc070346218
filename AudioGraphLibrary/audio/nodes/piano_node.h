#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "audio/nodes/processor_base.h"

namespace audio {

/// The keyboard's piano in the fixed graph: loads the sampled keys 24..96 into the process-wide
/// PianoSampleTable (which singing tracks in piano mode read) and keeps which notes are held.
/// It renders silence for now: its own voices come with live note input. Note calls from the GUI
/// and MIDI threads; processBlock on the thread running the graph.
class PianoNode : public ProcessorBase {
public:
    static constexpr int kFirstKey = 24;
    static constexpr int kLastKey = 96;
    static constexpr double kSampleSeconds = 2.3;

    explicit PianoNode(int sampleRate);

    const juce::String getName() const override { return "PianoNode"; }
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /// Decodes one encoded sample (2 channels at the node's rate, 2.3 s) into the sample table.
    /// False, with a log line, for a note outside 24..96 or bytes that do not decode.
    bool LoadPitch(const std::vector<char>& bytes, int note);

    /// Notes 0..127; others are ignored.
    void noteOn(int note);
    void noteOff(int note);
    void allNotesOff();
    bool isNoteOn(int note) const;
    /// Starts a sampled key 24..96 unless it is the key started last; 1 when started, else 0.
    int playKey(int key);

private:
    std::array<std::atomic<bool>, 128> held_{};
    std::atomic<int> lastKey_{-1};
};

}  // namespace audio
