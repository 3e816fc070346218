#pragma once
#include <memory>

namespace zerlin {

/// The nine values of a note's vibrato. Owned by its note (shared with editors and the
/// rendering thread) and changed in place, never replaced. No lock: the GUI thread writes,
/// other threads only read.
class Vibrato {
public:
    Vibrato() = default;
    /// Zeros, then the values of `other`; a null `other` leaves the zeros.
    explicit Vibrato(const std::shared_ptr<Vibrato>& other);
    Vibrato(float start_percent, float end_percent, float freq, float amp, float phase,
            float attack_len, float attack_vol, float release_len, float release_vol);

    void Set(float start_percent, float end_percent, float freq, float amp, float phase,
             float attack_len, float attack_vol, float release_len, float release_vol);
    /// Copies the nine values of `other`; null changes nothing.
    void Assign(const std::shared_ptr<Vibrato>& other);

    // Range as fractions of the note's width.
    float start_percent() const { return start_percent_; }
    void set_start_percent(float v) { start_percent_ = v; }
    float end_percent() const { return end_percent_; }
    void set_end_percent(float v) { end_percent_ = v; }
    float freq() const { return freq_; }
    void set_freq(float v) { freq_ = v; }
    /// Depth in semitones, peak to peak.
    float amp() const { return amp_; }
    void set_amp(float v) { amp_ = v; }
    /// Starting phase in half turns.
    float phase() const { return phase_; }
    void set_phase(float v) { phase_ = v; }
    // Envelope: lengths as fractions of the range, levels 0..1.
    float attack_len() const { return attack_len_; }
    void set_attack_len(float v) { attack_len_ = v; }
    float attack_vol() const { return attack_vol_; }
    void set_attack_vol(float v) { attack_vol_ = v; }
    float release_len() const { return release_len_; }
    void set_release_len(float v) { release_len_ = v; }
    float release_vol() const { return release_vol_; }
    void set_release_vol(float v) { release_vol_ = v; }

    /// One INFO line with all nine values.
    void Dump() const;

private:
    float start_percent_ = 0;
    float end_percent_ = 0;
    float freq_ = 0;
    float amp_ = 0;
    float phase_ = 0;
    float attack_len_ = 0;
    float attack_vol_ = 0;
    float release_len_ = 0;
    float release_vol_ = 0;
};

}  // namespace zerlin
