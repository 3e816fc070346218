#pragma once

namespace audio {

class EngineGraph;

/// The mixing controls: master volume and limiter, and each track's mute, volume, pan and preset
/// reverb. The engine has no solo: callers express one through the mutes. Owned by AudioContext;
/// engine thread.
class MixControls {
public:
    explicit MixControls(EngineGraph& graph) : graph_(graph) {}

    void setTrackMute(int trackId, bool mute);
    void setMasterVolume(float volume);
    void setPeakLimiterEnabled(bool enabled);
    void setAISingerTrackVolume(int trackId, float volume);
    void setAISingerSourceVolume(int trackId, float volume);
    void setAISingerPanorama(int trackId, float pan);
    void setPresetReverb(int trackId, int type, float db);
    void SetPresetReverbSwitch(int trackId, bool on);

private:
    EngineGraph& graph_;
};

}  // namespace audio
