#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <mutex>

#include "audio/nodes/processor_base.h"
#include "audio/nodes/realtime_exchange.h"
#include "audio/sdk/song_timing.h"

namespace audio {

/// The song's metronome in the fixed graph: while the transport plays and the switch is on it
/// finds the beats under the tempo and time-signature lists itself and clicks a square tone on
/// each, higher on the first beat of a bar; before 0 s it counts in two bars. Lists, switch and
/// rate from control threads; processBlock on the thread running the graph.
class MetronomeNode : public ProcessorBase {
public:
    static constexpr double kBeatFrequency = 800.0;
    static constexpr double kBarFrequency = 1600.0;
    static constexpr float kAmplitude = 0.44f;

    explicit MetronomeNode(int sampleRate);

    const juce::String getName() const override { return "MetronomeNode"; }
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /// Sorted by start, the first normally at 0 s. Points the beat search cannot use (BPM <= 0,
    /// numerator or denominator below 1) are left out. Handed to the audio thread at its next block.
    void SetSongTempos(TempoList tempos);
    void SetSongBeats(TimeSignatureList beats);
    void setEnabled(bool enabled) { enabled_.store(enabled, std::memory_order_relaxed); }
    bool isEnabled() const { return enabled_.load(std::memory_order_relaxed); }

    /// The tone and the envelope follow at the next block.
    void setSampleRate(int rate) override;

private:
    struct Lists {
        TempoList tempos;
        TimeSignatureList beats;
    };
    struct Beat {
        bool trigger = false;
        bool accent = false;
    };
    void publishLocked();
    Beat findBeat(const Lists& lists, int position, int n, double rate) const;

    std::mutex mutex_;
    Lists staged_;
    RealtimeExchange<Lists> lists_;
    std::atomic<bool> enabled_{false};

    // Audio thread only.
    juce::ADSR envelope_;
    int appliedRate_ = 0;
    double phase_ = 0.0;
};

}  // namespace audio
