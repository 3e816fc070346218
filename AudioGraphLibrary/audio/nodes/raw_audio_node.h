#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/nodes/processor_base.h"
#include "audio/nodes/realtime_exchange.h"
#include "audio/raw/raw_audio_pattern.h"

namespace audio {

/// Head node of an audio track: copies into each block the part of every clip whose play range
/// meets it. Where clips overlap the later-starting one is heard. Owned by the graph; pattern
/// calls come from control threads, processBlock runs on the thread running the graph and never
/// waits for them (the pattern set reaches it through a try-lock hand-over).
class RawAudioNode : public ProcessorBase {
public:
    RawAudioNode();
    ~RawAudioNode() override;

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /// Decodes the file at the node's rate on the calling thread. Times in seconds.
    std::shared_ptr<RawAudioPattern> addPattern(double realStart, double realEnd, double playStart, double playEnd,
                                                const std::string& path);
    bool removePattern(int64_t patternId);
    bool setPatternRange(int64_t patternId, double realStart, double realEnd, double playStart, double playEnd,
                         bool apply);
    void mutePattern(int64_t patternId, bool mute);
    void SetPitch(int64_t patternId, float semitones);
    /// Empty, outputs untouched, for an unknown id.
    std::vector<std::vector<float>> getWaveform(int64_t patternId, double& duration, int& sampleRate) const;
    double getRealDuration(int64_t patternId) const;

    /// Rescales the position and decodes every clip again at the new rate.
    void resetSampleRate(int rate);
    /// Control threads: frees pattern lists and buffers the audio thread has let go of.
    void releaseRetired();

    size_t patternCount() const;
    /// The clip with that id, or null.
    std::shared_ptr<RawAudioPattern> getPattern(int64_t patternId) const { return find(patternId); }

private:
    struct State {
        std::vector<std::shared_ptr<RawAudioPattern>> patterns;  // by play start
        std::vector<int64_t> muted;
    };

    std::shared_ptr<RawAudioPattern> findLocked(int64_t patternId) const;
    std::shared_ptr<RawAudioPattern> find(int64_t patternId) const;
    void sortAndPublishLocked();

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<RawAudioPattern>> staged_;
    std::vector<int64_t> muted_;
    RealtimeExchange<State> state_;
};

}  // namespace audio
