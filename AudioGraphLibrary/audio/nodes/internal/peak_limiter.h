#pragma once
#include <cstdint>
#include <vector>

namespace audio {

/// One look-ahead peak limiter unit: the output is the input delayed by the look-ahead, scaled by
/// a smoothed gain that starts falling as soon as a peak above the threshold enters the window,
/// and clamped to the threshold. The window maximum is kept in sections of about sqrt(look-ahead)
/// frames, so a frame costs a constant amount of work. Works in place and allocates only when
/// built or when its rate changes. One thread at a time.
class PeakLimiter {
public:
    static constexpr int kRefused = -98;

    PeakLimiter(float attackMs, float releaseMs, float threshold, int channels, int sampleRate);

    /// Limits `frames` interleaved frames of the unit's channel count in place.
    void process(float* samples, int frames);
    /// Clears the window and the delay line; gain back to 1.
    void reset();
    /// 0, or kRefused (nothing changed) for a rate above the construction rate or one that leaves
    /// no look-ahead.
    int setSampleRate(int rate);

    int attackFrames() const { return attack_; }
    float attackCoefficient() const { return attackCoeff_; }
    float releaseCoefficient() const { return releaseCoeff_; }
    float gain() const { return smoothedGain_; }

private:
    void configure(int attack, int rate);

    int attack_ = 1;
    float attackCoeff_ = 0.0f;
    float releaseCoeff_ = 0.0f;
    float attackTime_ = 0.0f;
    float releaseTime_ = 0.0f;
    float threshold_ = 1.0f;
    int channels_ = 1;
    int maxChannels_ = 1;
    int sampleRate_ = 44100;
    int maxSampleRate_ = 44100;
    float correction_ = 1.0f;
    float smoothedGain_ = 1.0f;

    std::vector<float> peaks_;
    std::vector<float> sectionMax_;
    std::vector<int> sectionArgmax_;
    std::vector<float> delay_;
    int peakIndex_ = 0;
    int delayIndex_ = 0;
    int sectionLength_ = 1;
    int sections_ = 1;
    int section_ = 0;
    int sectionStart_ = 0;
    int inSection_ = 0;
    float currentMax_ = 0.0f;
    float completedMax_ = 0.0f;
    int completedSection_ = 0;
};

}  // namespace audio
