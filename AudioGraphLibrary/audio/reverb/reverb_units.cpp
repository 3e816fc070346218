#include "audio/reverb/reverb_units.h"

#include <cmath>

namespace audio::reverb {
namespace {

// Our own early tap table: times in milliseconds at size factor 1 and signed gains per side.
constexpr std::array<float, EarlyReflections::kTaps> kLeftMs{1.07f, 1.93f, 2.83f, 3.91f, 4.77f, 5.89f,
                                                            7.03f, 8.21f, 9.53f, 10.91f, 12.37f, 13.97f,
                                                            15.61f, 17.39f, 19.27f, 21.23f};
constexpr std::array<float, EarlyReflections::kTaps> kRightMs{1.31f, 2.17f, 3.11f, 4.19f, 5.23f, 6.31f,
                                                             7.49f, 8.77f, 10.07f, 11.53f, 13.09f, 14.71f,
                                                             16.43f, 18.29f, 20.21f, 22.27f};
constexpr std::array<float, EarlyReflections::kTaps> kLeftGain{0.42f, -0.36f, 0.33f, -0.29f, 0.26f, -0.235f,
                                                              0.21f, -0.19f, 0.17f, -0.15f, 0.135f, -0.12f,
                                                              0.105f, -0.095f, 0.085f, -0.075f};
constexpr std::array<float, EarlyReflections::kTaps> kRightGain{-0.40f, 0.35f, -0.315f, 0.28f, -0.25f, 0.225f,
                                                               -0.205f, 0.18f, -0.165f, 0.145f, -0.13f, 0.115f,
                                                               -0.105f, 0.09f, -0.08f, 0.07f};
constexpr float kMaxEarlyFactor = 10.0f;

double Samples(double ms, double rate) { return ms * rate / 1000.0; }

}  // namespace

//==============================================================================
// Early reflections

EarlyReflections::EarlyReflections() {
    left_.allocate(kLeftMs.back() * kMaxEarlyFactor / 1000.0 + 0.01);
    right_.allocate(kRightMs.back() * kMaxEarlyFactor / 1000.0 + 0.01);
    lrDelay_.allocate(0.05);
    retune();
}

void EarlyReflections::setSampleRate(double rate) {
    rate_ = rate;
    retune();
}

void EarlyReflections::setRSFactor(float factor) {
    factor_ = std::clamp(factor, 0.1f, kMaxEarlyFactor);
    retune();
}

void EarlyReflections::setLRDelay(float ms) {
    lrDelayMs_ = ms;
    retune();
}

void EarlyReflections::setLRCrossApFreq(float hz, float) {
    crossHz_ = hz;
    retune();
}

void EarlyReflections::setDiffusionApFreq(float hz, float) {
    diffusionHz_ = hz;
    retune();
}

void EarlyReflections::setOutputLpf(float hz) {
    lpfHz_ = hz;
    retune();
}

void EarlyReflections::setOutputHpf(float hz) {
    hpfHz_ = hz;
    retune();
}

void EarlyReflections::retune() {
    for (size_t i = 0; i < kTaps; ++i) {
        leftTaps_[i] = left_.clampDelay(Samples(kLeftMs[i] * factor_, rate_));
        rightTaps_[i] = right_.clampDelay(Samples(kRightMs[i] * factor_, rate_));
    }
    lrSamples_ = lrDelay_.clampDelay(Samples(lrDelayMs_, rate_));
    cross_.setFrequency(crossHz_, rate_);
    diffusionL_.setFrequency(diffusionHz_, rate_);
    diffusionR_.setFrequency(diffusionHz_, rate_);
    for (auto* f : {&lpfL_, &lpfR_}) {
        f->setCutoff(lpfHz_, rate_);
    }
    for (auto* f : {&hpfL_, &hpfR_}) {
        f->setCutoff(hpfHz_, rate_);
    }
}

void EarlyReflections::mute() {
    left_.clear();
    right_.clear();
    lrDelay_.clear();
    cross_.clear();
    diffusionL_.clear();
    diffusionR_.clear();
    lpfL_.clear();
    lpfR_.clear();
    hpfL_.clear();
    hpfR_.clear();
}

void EarlyReflections::process(float inL, float inR, float& outL, float& outR) {
    left_.push(inL);
    right_.push(inR);
    float l = 0.0f;
    float r = 0.0f;
    for (size_t i = 0; i < kTaps; ++i) {
        l += kLeftGain[i] * left_.tap(leftTaps_[i]);
        r += kRightGain[i] * right_.tap(rightTaps_[i]);
    }
    lrDelay_.push(r);
    r = cross_.process(lrDelay_.tap(lrSamples_));
    l = diffusionL_.process(l);
    r = diffusionR_.process(r);
    l = lpfL_.process(hpfL_.process(l));
    r = lpfR_.process(hpfR_.process(r));
    ApplyWidth(width_, l, r);
    outL = wet_ * l + dry_ * inL;
    outR = wet_ * r + dry_ * inR;
}

//==============================================================================
// Late network

LateNetwork::LateNetwork(const std::array<float, kLines>& baseMs, float maxFactor)
    : baseMs_(baseMs), maxFactor_(maxFactor) {
    for (size_t i = 0; i < kLines; ++i) {
        // Room for the longest line plus the deepest modulation.
        lines_[i].allocate(baseMs_[i] * maxFactor_ / 1000.0 + 0.03);
    }
    preL_.allocate(0.25);
    preR_.allocate(0.25);
    for (size_t k = 0; k < 2; ++k) {
        inL_[k].allocate(0.02);
        inR_[k].allocate(0.02);
    }
    outAllPassL_.allocate(0.02);
    outAllPassR_.allocate(0.02);
    setInputDiffusion(0.6f);
    setOutputDiffusion(0.5f);
    setSampleRate(rate_);
}

void LateNetwork::setSampleRate(double rate) {
    rate_ = rate;
    constexpr std::array<float, 2> kInL{4.77f, 3.59f};
    constexpr std::array<float, 2> kInR{4.53f, 3.73f};
    for (size_t k = 0; k < 2; ++k) {
        inL_[k].setDelay(Samples(kInL[k], rate_));
        inR_[k].setDelay(Samples(kInR[k], rate_));
    }
    outAllPassL_.setDelay(Samples(8.9, rate_));
    outAllPassR_.setDelay(Samples(9.7, rate_));
    preSamples_ = preL_.clampDelay(Samples(preDelayMs_, rate_));
    retuneLines();
    retuneFilters();
    retuneModulation();
}

void LateNetwork::setRSFactor(float factor) {
    factor_ = std::clamp(factor, 0.1f, maxFactor_);
    retuneLines();
}

void LateNetwork::setRt60(float seconds) {
    rt60_ = std::max(seconds, 0.01f);
    retuneLines();
}

void LateNetwork::setRt60FactorLow(float factor) {
    lowFactor_ = std::max(factor, 0.01f);
    retuneLines();
}

void LateNetwork::setRt60FactorHigh(float factor) {
    highFactor_ = std::max(factor, 0.01f);
    retuneLines();
}

void LateNetwork::setXoverLow(float hz) {
    xoverLow_ = hz;
    retuneFilters();
}

void LateNetwork::setXoverHigh(float hz) {
    xoverHigh_ = hz;
    retuneFilters();
}

void LateNetwork::setDamp(float hz) {
    dampHz_ = hz;
    retuneFilters();
}

void LateNetwork::setOutputLpf(float hz) {
    lpfHz_ = hz;
    retuneFilters();
}

void LateNetwork::setOutputHpf(float hz) {
    hpfHz_ = hz;
    retuneFilters();
}

void LateNetwork::setBassBandwidth(float hz) {
    bassHz_ = hz;
    retuneFilters();
}

void LateNetwork::setPreDelay(float ms) {
    preDelayMs_ = std::max(ms, 0.0f);
    preSamples_ = preL_.clampDelay(Samples(preDelayMs_, rate_));
}

void LateNetwork::setInputDiffusion(float gain) {
    for (size_t k = 0; k < 2; ++k) {
        inL_[k].setGain(gain);
        inR_[k].setGain(gain);
    }
}

void LateNetwork::setOutputDiffusion(float gain) {
    outAllPassL_.setGain(gain);
    outAllPassR_.setGain(gain);
}

void LateNetwork::setSpin(float hz) {
    spinHz_ = hz;
    retuneModulation();
}

void LateNetwork::setWander(float ms) {
    wanderMs_ = std::max(ms, 0.0f);
    retuneModulation();
}

void LateNetwork::setModulationFactor(float factor) {
    modFactor_ = factor;
    retuneModulation();
}

void LateNetwork::retuneLines() {
    for (size_t i = 0; i < kLines; ++i) {
        const double samples = Samples(baseMs_[i] * factor_, rate_);
        length_[i] = static_cast<float>(lines_[i].clampDelay(samples));
        gMid_[i] = DecayGain(length_[i], rt60_, rate_);
        gLow_[i] = DecayGain(length_[i], rt60_ * lowFactor_, rate_);
        gHigh_[i] = DecayGain(length_[i], rt60_ * highFactor_, rate_);
    }
}

void LateNetwork::retuneFilters() {
    for (size_t i = 0; i < kLines; ++i) {
        crossLow_[i].setCutoff(xoverLow_, rate_);
        crossLow2_[i].setCutoff(xoverLow_, rate_);
        crossHigh_[i].setCutoff(xoverHigh_, rate_);
        damp_[i].setCutoff(dampHz_ > 0.0f ? dampHz_ : rate_ / 2.0, rate_);
    }
    lpfL_.setCutoff(lpfHz_, rate_);
    lpfR_.setCutoff(lpfHz_, rate_);
    hpfL_.setCutoff(hpfHz_, rate_);
    hpfR_.setCutoff(hpfHz_, rate_);
    bassL_.setCutoff(bassHz_, rate_);
    bassR_.setCutoff(bassHz_, rate_);
}

void LateNetwork::retuneModulation() {
    depth_ = static_cast<float>(Samples(wanderMs_ * std::fabs(modFactor_), rate_));
    for (size_t i = 0; i < kLines; ++i) {
        lfo_[i].set(spinHz_ * std::fabs(modFactor_), rate_, 2.0 * kPi * static_cast<double>(i) / kLines);
    }
}

void LateNetwork::mute() {
    for (size_t i = 0; i < kLines; ++i) {
        lines_[i].clear();
        crossLow_[i].clear();
        crossLow2_[i].clear();
        crossHigh_[i].clear();
        damp_[i].clear();
    }
    preL_.clear();
    preR_.clear();
    for (auto& a : inL_) {
        a.clear();
    }
    for (auto& a : inR_) {
        a.clear();
    }
    outAllPassL_.clear();
    outAllPassR_.clear();
    for (auto* f : {&lpfL_, &lpfR_, &bassL_, &bassR_}) {
        f->clear();
    }
    hpfL_.clear();
    hpfR_.clear();
}

void LateNetwork::process(float inL, float inR, float& outL, float& outR) {
    preL_.push(inL);
    preR_.push(inR);
    float l = preL_.tap(preSamples_);
    float r = preR_.tap(preSamples_);
    for (size_t k = 0; k < 2; ++k) {
        l = inL_[k].process(l);
        r = inR_[k].process(r);
    }
    std::array<float, kLines> o{};
    std::array<float, kLines> h{};
    for (size_t i = 0; i < kLines; ++i) {
        // Half the lines wander; the other half keep the modal pattern steady.
        const float mod = (i & 1) == 0 ? depth_ * lfo_[i].next() : 0.0f;
        o[i] = lines_[i].tapFractional(length_[i] + mod);
        // Two poles on the low side keep the long bass decay out of the middle band.
        const float low = crossLow2_[i].process(crossLow_[i].process(o[i]));
        const float high = crossHigh_[i].process(o[i]);
        const float shaped = gMid_[i] * o[i] + (gLow_[i] - gMid_[i]) * low + (gHigh_[i] - gMid_[i]) * high;
        h[i] = dampHz_ > 0.0f ? damp_[i].process(shaped) : shaped;
    }
    // Hadamard mix (fast transform), scaled to stay lossless.
    for (size_t span = 1; span < kLines; span <<= 1) {
        for (size_t i = 0; i < kLines; i += span << 1) {
            for (size_t j = i; j < i + span; ++j) {
                const float a = h[j];
                const float b = h[j + span];
                h[j] = a + b;
                h[j + span] = a - b;
            }
        }
    }
    constexpr float kScale = 0.35355339f;  // 1 / sqrt(8)
    for (size_t i = 0; i < kLines; ++i) {
        lines_[i].push(Sanitize(h[i] * kScale + ((i & 1) == 0 ? l : r)));
    }
    float wl = 0.5f * (o[0] - o[2] + o[4] - o[6]);
    float wr = 0.5f * (o[1] - o[3] + o[5] - o[7]);
    wl = outAllPassL_.process(wl);
    wr = outAllPassR_.process(wr);
    if (bassBoost_ != 0.0f) {
        wl += bassBoost_ * bassL_.process(wl);
        wr += bassBoost_ * bassR_.process(wr);
    }
    wl = lpfL_.process(hpfL_.process(wl));
    wr = lpfR_.process(hpfR_.process(wr));
    ApplyWidth(width_, wl, wr);
    outL = wet_ * wl + dry_ * inL;
    outR = wet_ * wr + dry_ * inR;
}

//==============================================================================
// Comb tank

CombTank::CombTank(std::vector<float> combMs, std::vector<float> allPassMs)
    : combMs_(std::move(combMs)), allPassMs_(std::move(allPassMs)) {
    const size_t combs = combMs_.size();
    combsL_.resize(combs);
    combsR_.resize(combs);
    combLen_.resize(combs * 2);
    combGain_.resize(combs * 2);
    for (size_t i = 0; i < combs; ++i) {
        combsL_[i].allocate(combMs_[i] / 1000.0 + 0.005);
        combsR_[i].allocate(combMs_[i] / 1000.0 + 0.005);
    }
    allPassL_.resize(allPassMs_.size());
    allPassR_.resize(allPassMs_.size());
    for (size_t i = 0; i < allPassMs_.size(); ++i) {
        allPassL_[i].allocate(allPassMs_[i] / 1000.0 + 0.005);
        allPassR_[i].allocate(allPassMs_[i] / 1000.0 + 0.005);
        allPassL_[i].setGain(0.7f);
        allPassR_[i].setGain(0.7f);
    }
    preL_.allocate(0.25);
    preR_.allocate(0.25);
    retune();
}

void CombTank::setSampleRate(double rate) {
    rate_ = rate;
    retune();
}

void CombTank::setRt60(float seconds) {
    rt60_ = std::max(seconds, 0.01f);
    retune();
}

void CombTank::setPreDelay(float ms) {
    preDelayMs_ = std::max(ms, 0.0f);
    retune();
}

void CombTank::setDamping(float hz) {
    dampingHz_ = std::clamp(hz, 0.0f, static_cast<float>(rate_ / 2.0));
    dampL_.setCutoff(dampingHz_, rate_);
    dampR_.setCutoff(dampingHz_, rate_);
}

void CombTank::retune() {
    // The right side's combs run slightly longer, which decorrelates the two sides.
    constexpr double kRightSpreadMs = 0.52;
    for (size_t i = 0; i < combMs_.size(); ++i) {
        combLen_[2 * i] = combsL_[i].clampDelay(Samples(combMs_[i], rate_));
        combLen_[2 * i + 1] = combsR_[i].clampDelay(Samples(combMs_[i] + kRightSpreadMs, rate_));
        combGain_[2 * i] = DecayGain(combLen_[2 * i], rt60_, rate_);
        combGain_[2 * i + 1] = DecayGain(combLen_[2 * i + 1], rt60_, rate_);
    }
    for (size_t i = 0; i < allPassMs_.size(); ++i) {
        allPassL_[i].setDelay(Samples(allPassMs_[i], rate_));
        allPassR_[i].setDelay(Samples(allPassMs_[i] * 1.07, rate_));
    }
    preSamples_ = preL_.clampDelay(Samples(preDelayMs_, rate_));
    setDamping(dampingHz_);
}

void CombTank::mute() {
    for (auto& c : combsL_) {
        c.clear();
    }
    for (auto& c : combsR_) {
        c.clear();
    }
    for (auto& a : allPassL_) {
        a.clear();
    }
    for (auto& a : allPassR_) {
        a.clear();
    }
    preL_.clear();
    preR_.clear();
    dampL_.clear();
    dampR_.clear();
}

void CombTank::processreplace(const float* inL, const float* inR, float* outL, float* outR, unsigned count) {
    const float scale = 1.0f / std::sqrt(static_cast<float>(combMs_.size())) * 0.5f;
    for (unsigned s = 0; s < count; ++s) {
        const float dryL = inL[s];
        const float dryR = inR[s];
        preL_.push(dryL);
        preR_.push(dryR);
        const float xl = preL_.tap(preSamples_);
        const float xr = preR_.tap(preSamples_);
        float l = 0.0f;
        float r = 0.0f;
        for (size_t i = 0; i < combMs_.size(); ++i) {
            const float yl = combsL_[i].tap(combLen_[2 * i]);
            const float yr = combsR_[i].tap(combLen_[2 * i + 1]);
            combsL_[i].push(Sanitize(xl + combGain_[2 * i] * yl));
            combsR_[i].push(Sanitize(xr + combGain_[2 * i + 1] * yr));
            l += yl;
            r += yr;
        }
        l *= scale;
        r *= scale;
        for (size_t i = 0; i < allPassL_.size(); ++i) {
            l = allPassL_[i].process(l);
            r = allPassR_[i].process(r);
        }
        // The damping shapes the tank's output, not its loop, so the decay time stays as set.
        l = dampL_.process(l);
        r = dampR_.process(r);
        ApplyWidth(width_, l, r);
        outL[s] = wet_ * l + dry_ * dryL;
        outR[s] = wet_ * r + dry_ * dryR;
    }
}

//==============================================================================
// Plate tank

namespace {
// Branch timings in milliseconds: modulated all-pass, first delay, second all-pass, second delay.
constexpr std::array<std::array<float, 4>, 2> kBranchMs{{{30.5f, 141.7f, 60.5f, 106.3f}, {22.6f, 149.6f, 89.2f, 125.0f}}};
constexpr std::array<float, 4> kInputMs{4.77f, 3.59f, 12.73f, 9.30f};
constexpr std::array<float, 4> kInputGain{0.75f, 0.75f, 0.625f, 0.625f};
constexpr float kModulationMs = 0.5f;
}  // namespace

PlateTank::PlateTank() {
    pre_.allocate(0.25);
    for (size_t i = 0; i < input_.size(); ++i) {
        input_[i].allocate(kInputMs[i] / 1000.0 + 0.005);
        input_[i].setGain(kInputGain[i]);
    }
    for (size_t k = 0; k < 2; ++k) {
        modulated_[k].allocate((kBranchMs[k][0] + 2.0f * kModulationMs) / 1000.0 + 0.005);
        modulated_[k].setGain(-0.7f);
        delayA_[k].allocate(kBranchMs[k][1] / 1000.0 + 0.005);
        second_[k].allocate(kBranchMs[k][2] / 1000.0 + 0.005);
        second_[k].setGain(0.5f);
        delayB_[k].allocate(kBranchMs[k][3] / 1000.0 + 0.005);
    }
    retune();
}

void PlateTank::setSampleRate(double rate) {
    rate_ = rate;
    retune();
}

void PlateTank::setRt60(float seconds) {
    rt60_ = std::max(seconds, 0.01f);
    retune();
}

void PlateTank::setPreDelay(float ms) {
    preDelayMs_ = std::max(ms, 0.0f);
    retune();
}

void PlateTank::setDcCutFreq(float hz) {
    dcHz_ = hz;
    retune();
}

void PlateTank::setDamp(float hz) {
    dampHz_ = hz;
    retune();
}

void PlateTank::setOutputDamp(float hz) {
    outputDampHz_ = hz;
    retune();
}

void PlateTank::retune() {
    preSamples_ = pre_.clampDelay(Samples(preDelayMs_, rate_));
    for (size_t i = 0; i < input_.size(); ++i) {
        input_[i].setDelay(Samples(kInputMs[i], rate_));
    }
    for (size_t k = 0; k < 2; ++k) {
        modulated_[k].setDelay(Samples(kBranchMs[k][0], rate_));
        lenA_[k] = delayA_[k].clampDelay(Samples(kBranchMs[k][1], rate_));
        second_[k].setDelay(Samples(kBranchMs[k][2], rate_));
        lenB_[k] = delayB_[k].clampDelay(Samples(kBranchMs[k][3], rate_));
        const double branch = modulated_[k].delay() + lenA_[k] + second_[k].delay() + lenB_[k];
        gain_[k] = DecayGain(branch, rt60_, rate_);
        damp_[k].setCutoff(dampHz_, rate_);
        lfo_[k].set(std::min(spin_, spinLimit_), rate_, kPi * static_cast<double>(k) / 2.0);
    }
    depth_ = static_cast<float>(Samples(kModulationMs, rate_));
    dcL_.setCutoff(dcHz_, rate_);
    dcR_.setCutoff(dcHz_, rate_);
    outL_.setCutoff(outputDampHz_, rate_);
    outR_.setCutoff(outputDampHz_, rate_);
}

void PlateTank::mute() {
    pre_.clear();
    for (auto& a : input_) {
        a.clear();
    }
    for (size_t k = 0; k < 2; ++k) {
        modulated_[k].clear();
        delayA_[k].clear();
        second_[k].clear();
        delayB_[k].clear();
        damp_[k].clear();
    }
    feedback_ = {};
    dcL_.clear();
    dcR_.clear();
    outL_.clear();
    outR_.clear();
}

void PlateTank::processreplace(const float* inL, const float* inR, float* outL, float* outR, unsigned count) {
    for (unsigned s = 0; s < count; ++s) {
        const float dryL = inL[s];
        const float dryR = inR[s];
        pre_.push(0.5f * (dryL + dryR));
        float x = pre_.tap(preSamples_);
        for (auto& a : input_) {
            x = a.process(x);
        }
        std::array<float, 2> ends{};
        for (size_t k = 0; k < 2; ++k) {
            const float base = static_cast<float>(modulated_[k].delay());
            float v = modulated_[k].processModulated(x + feedback_[k], base + depth_ * lfo_[k].next());
            delayA_[k].push(v);
            v = damp_[k].process(delayA_[k].tap(lenA_[k])) * gain_[k];
            delayB_[k].push(second_[k].process(v));
            ends[k] = delayB_[k].tap(lenB_[k]);
        }
        // Each branch feeds the other.
        feedback_[0] = ends[1];
        feedback_[1] = ends[0];
        float l = 0.6f * (delayA_[1].tap(lenA_[1] / 3) + delayA_[1].tap(lenA_[1] * 2 / 3) - delayB_[1].tap(lenB_[1] / 2) -
                          delayA_[0].tap(lenA_[0] / 2));
        float r = 0.6f * (delayA_[0].tap(lenA_[0] / 4) + delayA_[0].tap(lenA_[0] * 3 / 4) - delayB_[0].tap(lenB_[0] / 3) -
                          delayA_[1].tap(lenA_[1] / 2));
        l = outL_.process(dcL_.process(l));
        r = outR_.process(dcR_.process(r));
        ApplyWidth(width_, l, r);
        outL[s] = wet_ * l + dry_ * dryL;
        outR[s] = wet_ * r + dry_ * dryR;
    }
}

}  // namespace audio::reverb
