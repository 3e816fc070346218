#pragma once
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/ai/ai_singer_pattern.h"
#include "audio/nodes/processor_base.h"
#include "audio/nodes/realtime_exchange.h"

namespace audio {

class NoteVoices;

/// Head node of a singing track. In play mode 0 it mixes the rendered singing of its patterns
/// whose play range meets the block and applies the source volume; in play mode 1 it plays 128
/// MIDI voices instead (notes 24..95 from the piano sample table, the others a synthetic tone).
/// Owned by the graph. Pattern, fragment, volume and note calls come from control threads (GUI,
/// rendering, MIDI); processBlock runs on the thread running the graph and never waits for them.
class AISingerNode : public ProcessorBase {
public:
    static constexpr int kVoices = 128;

    AISingerNode();
    ~AISingerNode() override;

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /// Times in seconds on the engine timeline; the pattern is made at the node's current rate.
    /// Its id is the pattern's id().
    std::shared_ptr<AISingerPattern> addPattern(double realStart, double realEnd, double playStart, double playEnd);
    bool removePattern(int64_t patternId);
    bool setPatternRange(int64_t patternId, double realStart, double realEnd, double playStart, double playEnd);
    void mutePattern(int64_t patternId, bool mute);
    /// The pattern with that id, or null.
    std::shared_ptr<AISingerPattern> getPattern(int64_t patternId) const { return find(patternId); }
    /// The fragment id, or -1 when no pattern has the id.
    int64_t addFragment(int64_t patternId, std::shared_ptr<const Fragment> fragment);
    bool removeFragment(int64_t patternId, int64_t fragmentId);
    /// A negative id clears the fragments of every pattern; other ids change nothing.
    void clearFragments(int64_t patternId);
    void SetVolumeCurve(int64_t patternId, int index, const std::vector<float>& values);
    /// Clamped to [0, 2].
    void setSourceVolume(float volume);
    float getSourceVolume() const { return sourceVolume_.load(std::memory_order_relaxed); }
    /// 0 rendered singing, 1 MIDI voices.
    void setPianoMode(int mode);
    int getPianoMode() const { return playMode_.load(std::memory_order_relaxed); }

    /// Notes 0..127; others are ignored. Take effect at the next block.
    void noteOn(int note);
    void noteOff(int note);
    void allNotesOff();

    /// Control threads: frees pattern and fragment lists the audio thread has let go of.
    void releaseRetired();

    /// Rescales the position from the current rate and hands the rate to every pattern; the
    /// node's own rate follows at the next prepareToPlay.
    void resetSampleRate(int rate);

private:
    struct State {
        std::vector<std::shared_ptr<AISingerPattern>> patterns;  // by play start
        std::vector<int64_t> muted;
    };

    std::shared_ptr<AISingerPattern> findLocked(int64_t patternId) const;
    std::shared_ptr<AISingerPattern> find(int64_t patternId) const;
    void publishLocked();
    void renderSinging(juce::AudioBuffer<float>& buffer, const State* state);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<AISingerPattern>> staged_;
    std::vector<int64_t> muted_;
    RealtimeExchange<State> state_;

    std::atomic<float> sourceVolume_{1.0f};
    std::atomic<int> playMode_{0};

    std::unique_ptr<NoteVoices> voices_;
};

}  // namespace audio
