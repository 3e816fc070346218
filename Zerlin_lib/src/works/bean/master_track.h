#pragma once

namespace zerlin {

/// The master channel of a work, held by value inside the work. GUI thread.
class MasterTrack {
public:
    /// Decibels; the engine gets 10^(volume / 20).
    float volume() const { return volume_; }
    void set_volume(float db) { volume_ = db; }

private:
    float volume_ = 1.0f;
};

}  // namespace zerlin
