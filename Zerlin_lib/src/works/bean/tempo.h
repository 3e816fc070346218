#pragma once

namespace zerlin {

/// A tempo point of a work's timeline: from tick `pos` on the song runs at `bpm` quarter notes per
/// minute. Owned by `Work` through a shared pointer; no locks, edited on the GUI thread.
class Tempo {
public:
    Tempo(int pos, float bpm);

    int pos() const { return pos_; }
    void set_pos(int pos) { pos_ = pos; }

    float bpm() const { return bpm_; }
    void set_bpm(float bpm);

    /// Seconds from the song start to this point; valid after `Work::UpdateTempoTime`.
    double start_second() const { return start_second_; }
    void set_start_second(double seconds) { start_second_ = seconds; }

    double ticks_per_second() const { return ticks_per_second_; }

private:
    // The rate is computed in single precision and then widened; every saved song was timed that way.
    void UpdateTicksPerSecond();

    int pos_;
    float bpm_;
    double start_second_ = 0.0;
    double ticks_per_second_ = 0.0;
};

}  // namespace zerlin
