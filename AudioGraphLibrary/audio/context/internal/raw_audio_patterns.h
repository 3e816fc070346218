#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace audio {

class PanoramaNode;
class TrackChains;

/// The patterns of audio tracks (imported files placed on the timeline) and those tracks' volume
/// and pan, reached by track and pattern id. Unknown ids give -1, false, 0 or nothing. Owned by
/// AudioContext; engine thread.
class RawAudioPatterns {
public:
    explicit RawAudioPatterns(const TrackChains& tracks) : tracks_(tracks) {}

    int64_t addRawAudioPattern(int trackId, double realStart, double realEnd, double playStart, double playEnd,
                               const std::string& path);
    bool removeRawAudioPattern(int trackId, int64_t patternId);
    bool setRawAudioPatternRange(int trackId, int64_t patternId, double realStart, double realEnd,
                                 double playStart, double playEnd, bool apply);
    void MuteRawAudioPattern(int trackId, int64_t patternId, bool mute);
    void SetRawAudioPatternPitch(int trackId, int64_t patternId, float semitones);
    double getRawAudioPatternRealDuration(int trackId, int64_t patternId);
    std::vector<std::vector<float>> getRawAudioPatternWaveform(int trackId, int64_t patternId, double& duration,
                                                               int& sampleRate);
    void setRawAudioUserVolume(int trackId, float volume);
    void setRawAudioPanorama(int trackId, float pan);

private:
    /// The panorama node of the audio track with that id; null for a singing track's id.
    PanoramaNode* findPanorama(int trackId) const;

    const TrackChains& tracks_;
};

}  // namespace audio
