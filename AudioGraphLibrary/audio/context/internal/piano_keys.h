#pragma once
#include <vector>

namespace audio {

class EngineGraph;

/// Sounds the keyboard's notes: on a singing track's node when the id names one (a track in piano
/// mode plays the piano's samples too), else on the piano; and the piano's samples, which workers
/// load and decode. Owned by AudioContext; engine thread, except the three pitch-sample calls,
/// which any thread makes while holding the lifetime lock shared.
class PianoKeys {
public:
    explicit PianoKeys(EngineGraph& graph) : graph_(graph) {}

    void noteOn(int trackId, int note);
    void noteOff(int trackId, int note);
    void allNotesOff();
    int playPianoKey(int key);
    bool loadPianoPitch(const std::vector<char>& bytes, int note);
    bool setPianoPitchSource(std::vector<char> bytes, int note);
    void warmPianoPitches();
    void setAISingerPianoMode(int mode);

private:
    EngineGraph& graph_;
};

}  // namespace audio
