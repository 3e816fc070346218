#pragma once
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace audio {

/// The 128 MIDI voices shared by the singing tracks' piano mode and the piano node: a sampled
/// note from the piano sample table inside [firstSampled, lastSampled], a synthetic tone outside.
/// Note events come from control threads (GUI, MIDI input) through a queue the audio thread empties
/// at the start of its block, so voices are only ever touched there.
class NoteVoices {
public:
    static constexpr int kVoices = 128;
    enum class Action : uint8_t { on, off, allOff, key };

    NoteVoices(int firstSampled, int lastSampled, double sampleRate);
    ~NoteVoices();

    /// Control threads. Notes outside 0..127 are the caller's to refuse. With the queue full a
    /// note-on or key is dropped, but a note-off or all-off is kept aside and applied after the
    /// queued events: a note is never left sounding.
    void Push(Action action, int note);

    /// Outside processing (prepareToPlay): oscillators for the block size, the short envelopes.
    void Prepare(double sampleRate, int blockSize);

    /// Audio thread. Applies queued events; a key event is handed to onKey(note) after the note's
    /// position is reset, the others act on the voices.
    template <typename OnKey>
    void ApplyEvents(OnKey&& onKey);
    /// Audio thread: adds every active voice into the block's first two channels.
    void Render(juce::AudioBuffer<float>& buffer);

    /// Audio thread: frames into the note's sample, shared by its voice and its key preview.
    int& Position(int note) { return voices_[static_cast<size_t>(note)].position; }

private:
    struct Voice {
        juce::dsp::Oscillator<float> oscillator;
        juce::ADSR envelope;
        int position = 0;
    };
    struct Event {
        Action action = Action::allOff;
        int note = 0;
    };
    void Apply(const Event& e);
    void RenderSampled(Voice& voice, int note, juce::AudioBuffer<float>& buffer, int offset, int n);

    const int firstSampled_;
    const int lastSampled_;
    std::unique_ptr<Voice[]> voices_;
    juce::AudioBuffer<float> scratch_;  // sized at prepare time; longer blocks are played in pieces

    /// Audio thread: the note-offs that found the queue full.
    void ApplyOverflowedOffs();

    // Writers serialise on writers_; the audio thread reads the FIFO without a lock.
    static constexpr int kQueue = 256;
    std::mutex writers_;
    juce::AbstractFifo fifo_{kQueue};
    std::array<Event, kQueue> events_{};
    // One bit per note, and all-off, for offs that did not fit: later than every queued event.
    std::array<std::atomic<uint64_t>, 2> overflowOffs_{};
    std::atomic<bool> overflowAllOff_{false};
};

template <typename OnKey>
void NoteVoices::ApplyEvents(OnKey&& onKey) {
    const auto scope = fifo_.read(fifo_.getNumReady());
    scope.forEach([&](int index) {
        const Event& e = events_[static_cast<size_t>(index)];
        if (e.action == Action::key) {
            Position(e.note) = 0;
            onKey(e.note);
        } else {
            Apply(e);
        }
    });
    ApplyOverflowedOffs();
}

}  // namespace audio
