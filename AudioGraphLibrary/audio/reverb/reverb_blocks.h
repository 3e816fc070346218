#pragma once
// Small building blocks of the preset reverbs. Buffers are sized once, for the highest rate a
// reverb supports, so changing the rate or a size never allocates while audio renders.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace audio::reverb {

constexpr double kMaxRate = 96000.0;
constexpr double kPi = 3.14159265358979323846;

inline float Sanitize(float x) { return std::isnormal(x) || x == 0.0f ? x : 0.0f; }

/// Ring buffer with a fixed capacity; delays are clamped to it.
class Delay {
public:
    void allocate(double maxSeconds) {
        size_t n = 1;
        while (n < static_cast<size_t>(maxSeconds * kMaxRate) + 4) {
            n <<= 1;
        }
        buffer_.assign(n, 0.0f);
        mask_ = n - 1;
        write_ = 0;
    }
    void clear() { std::fill(buffer_.begin(), buffer_.end(), 0.0f); }
    int capacity() const { return static_cast<int>(mask_) - 2; }
    int clampDelay(double samples) const {
        return std::clamp(static_cast<int>(samples), 1, std::max(1, capacity()));
    }
    void push(float x) {
        buffer_[write_] = x;
        write_ = (write_ + 1) & mask_;
    }
    /// The sample pushed `d` pushes ago (d ≥ 1).
    float tap(int d) const { return buffer_[(write_ - static_cast<size_t>(d)) & mask_]; }
    float tapFractional(float d) const {
        d = std::clamp(d, 1.0f, static_cast<float>(capacity()));
        const int whole = static_cast<int>(d);
        const float frac = d - static_cast<float>(whole);
        return tap(whole) + (tap(whole + 1) - tap(whole)) * frac;
    }

private:
    std::vector<float> buffer_;
    size_t mask_ = 0;
    size_t write_ = 0;
};

/// First-order low-pass with unit gain at DC.
class OnePoleLowPass {
public:
    void setCutoff(double hz, double rate) {
        hz = std::clamp(hz, 0.0, rate / 2.0);
        coefficient_ = static_cast<float>(std::exp(-2.0 * kPi * hz / rate));
    }
    float process(float x) {
        state_ = Sanitize(x + (state_ - x) * coefficient_);
        return state_;
    }
    void clear() { state_ = 0.0f; }

private:
    float coefficient_ = 0.0f;
    float state_ = 0.0f;
};

/// First-order high-pass: the input minus its low-passed part.
class OnePoleHighPass {
public:
    void setCutoff(double hz, double rate) { low_.setCutoff(hz, rate); }
    float process(float x) { return Sanitize(x - low_.process(x)); }
    void clear() { low_.clear(); }

private:
    OnePoleLowPass low_;
};

/// First-order all-pass whose phase turns by 90° at the given frequency.
class PhaseAllPass {
public:
    void setFrequency(double hz, double rate) {
        const double t = std::tan(kPi * std::clamp(hz, 1.0, rate * 0.49) / rate);
        a_ = static_cast<float>((t - 1.0) / (t + 1.0));
    }
    float process(float x) {
        const float y = a_ * x + z_;
        z_ = Sanitize(x - a_ * y);
        return y;
    }
    void clear() { z_ = 0.0f; }

private:
    float a_ = 0.0f;
    float z_ = 0.0f;
};

/// Schroeder all-pass diffuser on a delay line.
class DiffusionAllPass {
public:
    void allocate(double maxSeconds) { line_.allocate(maxSeconds); }
    void setDelay(double samples) { delay_ = line_.clampDelay(samples); }
    void setGain(float g) { gain_ = std::clamp(g, -0.98f, 0.98f); }
    int delay() const { return delay_; }
    float process(float x) {
        const float delayed = line_.tap(delay_);
        const float w = Sanitize(x + gain_ * delayed);
        line_.push(w);
        return delayed - gain_ * w;
    }
    float processModulated(float x, float delay) {
        const float delayed = line_.tapFractional(delay);
        const float w = Sanitize(x + gain_ * delayed);
        line_.push(w);
        return delayed - gain_ * w;
    }
    void clear() { line_.clear(); }

private:
    Delay line_;
    int delay_ = 1;
    float gain_ = 0.5f;
};

/// Loop gain of a delay of `samples` for a decay of 60 dB in `rt60` seconds.
inline float DecayGain(double samples, double rt60, double rate) {
    if (rt60 <= 0.0) {
        return 0.0f;
    }
    return static_cast<float>(std::pow(10.0, -3.0 * samples / (rt60 * rate)));
}

/// Sine oscillator as a rotating phasor: four multiplies a sample, no sin() per sample.
class Lfo {
public:
    void set(double hz, double rate, double phase) {
        const double step = 2.0 * kPi * hz / rate;
        cos_ = static_cast<float>(std::cos(step));
        sin_ = static_cast<float>(std::sin(step));
        s_ = static_cast<float>(std::sin(phase));
        c_ = static_cast<float>(std::cos(phase));
    }
    float next() {
        const float s = s_ * cos_ + c_ * sin_;
        const float c = c_ * cos_ - s_ * sin_;
        // Keeps the phasor on the unit circle against rounding drift.
        const float norm = 1.5f - 0.5f * (s * s + c * c);
        s_ = s * norm;
        c_ = c * norm;
        return s_;
    }

private:
    float cos_ = 1.0f;
    float sin_ = 0.0f;
    float s_ = 0.0f;
    float c_ = 1.0f;
};

/// Width as a mix of the two sides: 1 keeps them, 0 sums them to mono.
inline void ApplyWidth(float width, float& l, float& r) {
    const float same = (1.0f + width) * 0.5f;
    const float cross = (1.0f - width) * 0.5f;
    const float nl = l * same + r * cross;
    r = r * same + l * cross;
    l = nl;
}

}  // namespace audio::reverb
