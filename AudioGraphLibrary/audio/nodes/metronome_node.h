#pragma once
#include <atomic>
#include <mutex>

#include "audio/nodes/processor_base.h"
#include "audio/nodes/realtime_exchange.h"
#include "audio/sdk/song_timing.h"

namespace audio {

/// The song's metronome in the fixed graph. Keeps the tempo and time-signature lists, the click
/// switch and the beat position that a seek sets; moves with the transport like a head node.
/// It renders silence for now: the click itself comes with live note input. Lists and switches
/// from control threads; processBlock on the thread running the graph.
class MetronomeNode : public ProcessorBase {
public:
    static constexpr double kClickFrequency = 1000.0;

    explicit MetronomeNode(int sampleRate);

    const juce::String getName() const override { return "MetronomeNode"; }
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /// Take the list over and hand it to the audio thread at its next block.
    void setTempos(TempoList tempos);
    void setBeats(TimeSignatureList beats);
    void enable();
    void disable();
    bool isEnabled() const { return enabled_.load(std::memory_order_relaxed); }

    /// Also places the beat grid: the beat position is the number of beats from 0 to `seconds`.
    void seek(double seconds) override;
    double getBeatPosition() const { return beatPosition_.load(std::memory_order_relaxed); }
    /// Stores the rate and the click oscillator's step (2 pi f / rate).
    void resetSampleRate(int rate);
    double getOscillatorStep() const { return step_.load(std::memory_order_relaxed); }

    /// Beats from 0 to `seconds` under the lists: a beat lasts 60 / bpm x 4 / denominator
    /// seconds; 120 bpm in 4/4 where the lists say nothing.
    static double BeatsAt(const TempoList& tempos, const TimeSignatureList& beats, double seconds);

private:
    struct Lists {
        TempoList tempos;
        TimeSignatureList beats;
    };
    void publishLocked();

    std::mutex mutex_;
    Lists staged_;
    RealtimeExchange<Lists> lists_;
    std::atomic<bool> enabled_{false};
    std::atomic<double> beatPosition_{0.0};
    std::atomic<double> step_{0.0};
};

}  // namespace audio
