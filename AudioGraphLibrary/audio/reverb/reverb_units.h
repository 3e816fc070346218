#pragma once
// The reverb units the preset kinds wire together: early reflections, a modulated
// feedback-delay network for late reverb, comb-network tanks and a plate tank. Setters may run
// only on the rendering thread (the kinds call them while applying parameters) or before any
// rendering; each unit's buffers are allocated in its constructor. Blocks are at most kChunk
// samples; inputs and outputs may be the same buffers.
#include <array>
#include <vector>

#include "audio/reverb/abstract_dsp.h"
#include "audio/reverb/reverb_blocks.h"

namespace audio::reverb {

/// Early reflections from a fixed tap table per side, scaled in time by the size factor.
class EarlyReflections {
public:
    EarlyReflections();
    void setSampleRate(double rate);
    void setRSFactor(float factor);
    void setWidth(float width) { width_ = width; }
    void setLRDelay(float ms);
    void setLRCrossApFreq(float hz, float bandwidth);
    void setDiffusionApFreq(float hz, float bandwidth);
    void setOutputLpf(float hz);
    void setOutputHpf(float hz);
    void setWet(float db) { wet_ = static_cast<float>(std::pow(10.0, db / 20.0)); }
    void setDry(float gain) { dry_ = gain; }
    void mute();
    void process(const float* inL, const float* inR, float* outL, float* outR, unsigned n);

    static constexpr size_t kTaps = 16;

private:
    void retune();

    double rate_ = 44100.0;
    float factor_ = 1.0f;
    float width_ = 1.0f;
    float lrDelayMs_ = 0.0f;
    float crossHz_ = 750.0f;
    float diffusionHz_ = 150.0f;
    float lpfHz_ = 20000.0f;
    float hpfHz_ = 4.0f;
    float wet_ = 1.0f;
    float dry_ = 0.0f;
    Delay left_, right_, lrDelay_;
    std::array<int, kTaps> leftTaps_{}, rightTaps_{};
    int lrSamples_ = 1;
    PhaseAllPass cross_, diffusionL_, diffusionR_;
    OnePoleLowPass lpfL_, lpfR_;
    OnePoleHighPass hpfL_, hpfR_;
};

/// Late reverb: eight modulated delay lines mixed through a Hadamard matrix, with a decay time
/// per line, three-band decay (crossovers with low and high factors), in-loop damping, input
/// and output diffusion, pre-delay, bass boost and output filters.
class LateNetwork {
public:
    static constexpr size_t kLines = 8;
    /// Line lengths in milliseconds at size factor 1; the factor is held within [0.1, maxFactor].
    LateNetwork(const std::array<float, kLines>& baseMs, float maxFactor);

    void setSampleRate(double rate);
    void setRSFactor(float factor);
    void setRt60(float seconds);
    void setRt60FactorLow(float factor);
    void setRt60FactorHigh(float factor);
    void setXoverLow(float hz);
    void setXoverHigh(float hz);
    void setDamp(float hz);
    void setOutputDamp(float hz) { setOutputLpf(hz); }
    void setOutputLpf(float hz);
    void setOutputHpf(float hz);
    void setPreDelay(float ms);
    void setInputDiffusion(float gain);
    void setOutputDiffusion(float gain);
    void setSpin(float hz);
    void setWander(float ms);
    void setModulationFactor(float factor);
    void setBassBoost(float boost) { bassBoost_ = boost; }
    void setBassBandwidth(float hz);
    void setWidth(float width) { width_ = width; }
    void setWet(float db) { wet_ = static_cast<float>(std::pow(10.0, db / 20.0)); }
    void setDry(float gain) { dry_ = gain; }
    void mute();
    void process(const float* inL, const float* inR, float* outL, float* outR, unsigned n);

private:
    template <bool Damped>
    void runLines(float* l, float* r, unsigned n);
    void retuneLines();
    void retuneFilters();
    void retuneModulation();

    std::array<float, kLines> baseMs_;
    float maxFactor_;
    double rate_ = 44100.0;
    float factor_ = 1.0f;
    float rt60_ = 1.0f;
    float lowFactor_ = 1.0f;
    float highFactor_ = 1.0f;
    float xoverLow_ = 200.0f;
    float xoverHigh_ = 8000.0f;
    float dampHz_ = 0.0f;  // 0: no in-loop damping
    float lpfHz_ = 20000.0f;
    float hpfHz_ = 4.0f;
    float preDelayMs_ = 0.0f;
    float spinHz_ = 1.0f;
    float wanderMs_ = 0.0f;
    float modFactor_ = 1.0f;
    float bassBoost_ = 0.0f;
    float bassHz_ = 400.0f;
    float width_ = 1.0f;
    float wet_ = 1.0f;
    float dry_ = 0.0f;

    std::array<Delay, kLines> lines_;
    std::array<float, kLines> length_{};
    std::array<float, kLines> gMid_{}, gLow_{}, gHigh_{};
    // Per-line filters as arrays, so one sample of all eight lines is a few vector operations:
    // two low-passes in series and a high-pass (its low part) for the crossovers, and the damping.
    using Lanes = std::array<float, kLines>;
    Lanes lowCoef_{}, low2Coef_{}, highCoef_{}, dampCoef_{};
    Lanes lowState_{}, low2State_{}, highState_{}, dampState_{};
    // Only the even lines wander: one phasor each.
    static constexpr size_t kWandering = kLines / 2;
    using Phasors = std::array<float, kWandering>;
    Phasors lfoCos_{}, lfoSin_{}, lfoS_{}, lfoC_{};
    float depth_ = 0.0f;
    Delay preL_, preR_;
    int preSamples_ = 1;
    std::array<DiffusionAllPass, 2> inL_, inR_;
    DiffusionAllPass outAllPassL_, outAllPassR_;
    OnePoleLowPass lpfL_, lpfR_, bassL_, bassR_;
    OnePoleHighPass hpfL_, hpfR_;
};

/// A comb-network tank: parallel damped-free combs into series all-passes per side, with
/// pre-delay, width and a low-pass on its output (the damping).
class CombTank {
public:
    void setSampleRate(double rate);
    void setRt60(float seconds);
    void setPreDelay(float ms);
    void setWidth(float width) { width_ = width; }
    void setWetR(float gain) { wet_ = gain; }
    void setDryR(float gain) { dry_ = gain; }
    void setMuteOnChange(bool) {}
    void setDamping(float hz);
    float damping() const { return dampingHz_; }
    void mute();
    void processreplace(const float* inL, const float* inR, float* outL, float* outR, unsigned count);

protected:
    CombTank(std::vector<float> combMs, std::vector<float> allPassMs);

private:
    void retune();

    std::vector<float> combMs_, allPassMs_;
    double rate_ = 44100.0;
    float rt60_ = 1.0f;
    float preDelayMs_ = 0.0f;
    float width_ = 1.0f;
    float wet_ = 1.0f;
    float dry_ = 0.0f;
    float dampingHz_ = 20000.0f;
    std::vector<Delay> combsL_, combsR_;
    std::vector<int> combLen_;
    std::vector<float> combGain_;
    int shortestComb_ = 1;
    std::vector<DiffusionAllPass> allPassL_, allPassR_;
    Delay preL_, preR_;
    int preSamples_ = 1;
    OnePoleLowPass dampL_, dampR_;
};

/// A plate tank: input diffusion into two cross-fed branches, each a modulated all-pass, a
/// delay, damping and a decay gain; the outputs are taps from both branches.
class PlateTank {
public:
    PlateTank();
    void setSampleRate(double rate);
    void setRt60(float seconds);
    void setPreDelay(float ms);
    void setWidth(float width) { width_ = width; }
    void setWetR(float gain) { wet_ = gain; }
    void setDryR(float gain) { dry_ = gain; }
    void setMuteOnChange(bool) {}
    void setDcCutFreq(float hz);
    void setSpinLimit(float hz) { spinLimit_ = hz; retune(); }
    void setSpin(float hz) { spin_ = hz; retune(); }
    void setDamp(float hz);
    void setOutputDamp(float hz);
    float outputDamp() const { return outputDampHz_; }
    void mute();
    void processreplace(const float* inL, const float* inR, float* outL, float* outR, unsigned count);

private:
    void retune();

    double rate_ = 44100.0;
    float rt60_ = 1.0f;
    float preDelayMs_ = 0.0f;
    float width_ = 1.0f;
    float wet_ = 1.0f;
    float dry_ = 0.0f;
    float dcHz_ = 6.0f;
    float spinLimit_ = 12.0f;
    float spin_ = 0.15f;
    float dampHz_ = 10000.0f;
    float outputDampHz_ = 16000.0f;
    Delay pre_;
    int preSamples_ = 1;
    std::array<DiffusionAllPass, 4> input_;
    std::array<DiffusionAllPass, 2> modulated_, second_;
    std::array<Delay, 2> delayA_, delayB_;
    std::array<int, 2> lenA_{}, lenB_{};
    std::array<OnePoleLowPass, 2> damp_;
    std::array<float, 2> gain_{};
    std::array<Lfo, 2> lfo_;
    float depth_ = 0.0f;
    std::array<float, 2> feedback_{};
    // The branches render in runs of at most kRun samples, fewer if the delays ask (retune()).
    static constexpr unsigned kRun = 256;
    unsigned runLimit_ = 1;
    OnePoleHighPass dcL_, dcR_;
    OnePoleLowPass outL_, outR_;
};

}  // namespace audio::reverb
