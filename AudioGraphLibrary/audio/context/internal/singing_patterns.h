#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace audio {

class AISingerPattern;
class Fragment;
class TrackChains;

/// The patterns of singing tracks and the rendered fragments placed in them, reached by track
/// and pattern id; the nodes lock their own pattern and fragment lists. Owned by AudioContext;
/// engine thread, except the fragment calls and findAISingerPattern, which rendering threads make.
class SingingPatterns {
public:
    explicit SingingPatterns(const TrackChains& tracks) : tracks_(tracks) {}

    int64_t addAISingerPattern(int trackId, double realStart, double realEnd, double playStart, double playEnd);
    bool removeAISingerPattern(int trackId, int64_t patternId);
    bool setAISingerPatternRange(int trackId, int64_t patternId, double realStart, double realEnd,
                                 double playStart, double playEnd);
    void MuteAISingerPattern(int trackId, int64_t patternId, bool mute);
    void SetVolumeCurve(int trackId, int64_t patternId, int index, const std::vector<float>& curve);

    int64_t addFragment(int trackId, int64_t patternId, std::shared_ptr<const Fragment> fragment);
    bool removeFragment(int trackId, int64_t patternId, int64_t fragmentId);
    /// A negative track id reaches every singing track; only a negative pattern id clears.
    void clearFragments(int trackId, int64_t patternId);
    std::shared_ptr<AISingerPattern> findAISingerPattern(int trackId, int64_t patternId) const;

private:
    const TrackChains& tracks_;
};

}  // namespace audio
