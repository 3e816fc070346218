/*
 * Implements four stereo reverb engines: a set of early taps, an eight-line feedback network,
 * parallel combs followed by all-passes, and a pair of plate branches that feed each other.
 * Setters turn parameters into sample lengths, gains and filter coefficients, which the processing
 * calls then use. Processing delays the input, builds the wet signal in scratch buffers, filters
 * it, applies the width and mixes the dry input back in. Feedback is worked in runs short enough
 * that no run needs a sample it has yet to produce. CombTank and PlateTank split long blocks
 * themselves; the other two take blocks that fit a ChunkBuffer.
 */
#include "audio/reverb/reverb_units.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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
// Limits the size factor in setRSFactor() and sizes the lines in the constructor. Both have to use
// the same number, or the late taps would no longer fit at the largest size.
constexpr float kMaxEarlyFactor = 10.0f;

// The result keeps its fraction: 1.07 ms at 48000 Hz is 51.36 samples. Rounding is left to
// whatever takes the value.
double Samples(double ms, double rate) { return ms * rate / 1000.0; }

}  // namespace

//==============================================================================
// Early reflections

EarlyReflections::EarlyReflections() {
    // Sized for the last tap at the largest factor: 21.23 ms × 10 is 212.3 ms, and the extra 10 ms
    // makes it 222.3 ms.
    left_.allocate(kLeftMs.back() * kMaxEarlyFactor / 1000.0 + 0.01);
    right_.allocate(kRightMs.back() * kMaxEarlyFactor / 1000.0 + 0.01);
    lrDelay_.allocate(0.05, kChunk);
    // retune() asks the lines to clamp the tap positions, so it has to come after they are
    // allocated.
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

// Recomputes every derived value from the stored parameters, whichever setter called it, so the
// setters can be called in any order. It calls no clear(): a change of size or rate moves the taps
// over the samples already in the lines, and mute() is the way to start from silence.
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

// The left side is the sum of its taps through one all-pass; the right side also gets a short
// delay and a second all-pass, which sets it apart from the left. High-pass, low-pass, width and
// the dry mix follow. The scratch buffers are ChunkBuffers and the block is not split here, so the
// caller must keep n within their size.
void EarlyReflections::process(const float* inL, const float* inR, float* outL, float* outR, unsigned n) {
    ChunkBuffer left, right;
    float* l = left.data();
    float* r = right.data();
    left_.prefetch(leftTaps_.back(), leftTaps_.front(), n);
    right_.prefetch(rightTaps_.back(), rightTaps_.front(), n);
    std::fill(l, l + n, 0.0f);
    std::fill(r, r + n, 0.0f);
    // The taps, one at a time over the whole block: each sample still sums them in table order.
    for (size_t i = 0; i < kTaps; ++i) {
        const float gl = kLeftGain[i];
        // The taps are read before the block is written, with the input passed along, because a
        // tap may be shorter than the block. At 48000 Hz the first left tap is about 51 samples
        // back, so from around the 51st sample of a block it reads the block itself. The callback
        // gets contiguous pieces: count samples that belong at offset at in the block.
        left_.tapRunsAhead(inL, leftTaps_[i], n, [l, gl](const float* from, unsigned at, unsigned count) {
            float* acc = l + at;
            for (unsigned k = 0; k < count; ++k) {
                acc[k] += gl * from[k];
            }
        });
        const float gr = kRightGain[i];
        right_.tapRunsAhead(inR, rightTaps_[i], n, [r, gr](const float* from, unsigned at, unsigned count) {
            float* acc = r + at;
            for (unsigned k = 0; k < count; ++k) {
                acc[k] += gr * from[k];
            }
        });
    }
    // Written only after all taps are summed, so the new block cannot overwrite old samples that
    // the longest taps still need.
    left_.write(inL, n);
    right_.write(inR, n);
    // A short line: it keeps room for a block, so it can be written before it is read in place.
    lrDelay_.write(r, n);
    lrDelay_.tapBlock(lrSamples_, r, n);
    // The filters run on local copies. Writes through outL and outR cannot alias those, so their
    // state can stay in registers during the loop. The copies are stored back afterwards; without
    // that the next block would resume from old state and click.
    auto cross = cross_;
    auto diffusionL = diffusionL_;
    auto diffusionR = diffusionR_;
    auto hpfL = hpfL_;
    auto hpfR = hpfR_;
    auto lpfL = lpfL_;
    auto lpfR = lpfR_;
    const float width = width_;
    const float wet = wet_;
    const float dry = dry_;
    for (unsigned s = 0; s < n; ++s) {
        float lv = diffusionL.process(l[s]);
        float rv = diffusionR.process(cross.process(r[s]));
        lv = lpfL.process(hpfL.process(lv));
        rv = lpfR.process(hpfR.process(rv));
        ApplyWidth(width, lv, rv);
        // Both dry samples are read before either output is written, so the output buffers may be
        // the input buffers.
        const float dl = inL[s];
        const float dr = inR[s];
        outL[s] = wet * lv + dry * dl;
        outR[s] = wet * rv + dry * dr;
    }
    cross_ = cross;
    diffusionL_ = diffusionL;
    diffusionR_ = diffusionR;
    hpfL_ = hpfL;
    hpfR_ = hpfR;
    lpfL_ = lpfL;
    lpfR_ = lpfR;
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
    // Comes last because it clamps and sets delays on lines allocated above. It also runs the
    // three retune steps, so every length, gain, coefficient and phasor is filled before the first
    // process().
    setSampleRate(rate_);
}

// Everything measured in samples or relative to the rate is derived again here: the all-pass
// delays, the pre-delay, the line lengths with their decay gains, the filters and the modulation.
// The two sides use slightly different all-pass times, such as 4.77 and 4.53 ms, so equal input on
// both sides still diffuses differently.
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
    // The upper limit is the factor the constructor allocated the lines for, so a larger request
    // is cut to what fits.
    factor_ = std::clamp(factor, 0.1f, maxFactor_);
    retuneLines();
}

void LateNetwork::setRt60(float seconds) {
    // The floor keeps the decay time above zero, since retuneLines() derives a loss per pass from
    // it.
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
        // The gains below use this clamped length, not the requested one, so the decay time still
        // holds when a line has been cut to its capacity.
        length_[i] = static_cast<float>(lines_[i].clampDelay(samples));
        // Each line needs its own gain, because a short line is passed more often than a long one
        // in the same time. For a fall of 60 dB in 2 s, a 50 ms line is passed 40 times and has to
        // lose 1.5 dB a pass, while a 100 ms line is passed 20 times and has to lose 3 dB. The low
        // and high bands repeat this with their own scaled decay times.
        gMid_[i] = DecayGain(length_[i], rt60_, rate_);
        gLow_[i] = DecayGain(length_[i], rt60_ * lowFactor_, rate_);
        gHigh_[i] = DecayGain(length_[i], rt60_ * highFactor_, rate_);
    }
}

void LateNetwork::retuneFilters() {
    lowCoef_.fill(OnePoleLowPass::Coefficient(xoverLow_, rate_));
    low2Coef_.fill(OnePoleLowPass::Coefficient(xoverLow_, rate_));
    highCoef_.fill(OnePoleLowPass::Coefficient(xoverHigh_, rate_));
    // A cutoff of zero or less means no damping. process() then picks the loop that leaves this
    // filter out, and half the sample rate merely gives the coefficient a valid value.
    dampCoef_.fill(OnePoleLowPass::Coefficient(dampHz_ > 0.0f ? dampHz_ : rate_ / 2.0, rate_));
    lpfL_.setCutoff(lpfHz_, rate_);
    lpfR_.setCutoff(lpfHz_, rate_);
    hpfL_.setCutoff(hpfHz_, rate_);
    hpfR_.setCutoff(hpfHz_, rate_);
    bassL_.setCutoff(bassHz_, rate_);
    bassR_.setCutoff(bassHz_, rate_);
}

// Sets how far and how fast the wandering lines move. The sign of the factor is dropped for both.
// With eight lines the starting phases for k = 0 to 3 are 0, 90, 180 and 270 degrees, so the four
// delays do not stretch together. A wander of 1 ms with a factor of 0.5 at 48000 Hz gives a depth
// of 24 samples. Each call restarts the phasors at these phases.
void LateNetwork::retuneModulation() {
    depth_ = static_cast<float>(Samples(wanderMs_ * std::fabs(modFactor_), rate_));
    for (size_t k = 0; k < kWandering; ++k) {
        Lfo lfo;
        lfo.set(spinHz_ * std::fabs(modFactor_), rate_, 2.0 * kPi * static_cast<double>(2 * k) / kLines);
        const auto phasor = lfo.state();
        lfoCos_[k] = phasor[0];
        lfoSin_[k] = phasor[1];
        lfoS_[k] = phasor[2];
        lfoC_[k] = phasor[3];
    }
}

// Drops all sound held in the lines, all-passes and filters. The settings and the phasors stay, so
// the modulation goes on from where it was.
void LateNetwork::mute() {
    for (auto& line : lines_) {
        line.clear();
    }
    lowState_ = {};
    low2State_ = {};
    highState_ = {};
    dampState_ = {};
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

// The path is pre-delay, input all-passes, the eight lines, output all-passes, bass boost,
// high-pass, low-pass, width and dry mix. Everything up to the boost works in place on l and r, so
// the order of the calls is the signal path. As in EarlyReflections, n must fit a ChunkBuffer.
void LateNetwork::process(const float* inL, const float* inR, float* outL, float* outR, unsigned n) {
    ChunkBuffer left, right;
    float* l = left.data();
    float* r = right.data();
    preL_.prefetch(preSamples_, preSamples_, n);
    preR_.prefetch(preSamples_, preSamples_, n);
    for (size_t k = 0; k < 2; ++k) {
        inL_[k].prefetch(n);
        inR_[k].prefetch(n);
    }
    // The reads of a wandering line reach the depth to either side of its length. The 2 covers the
    // fraction cut off by the cast and the second sample that interpolation needs. The hint for
    // the nearest read is held at one sample or more.
    const int wander = static_cast<int>(depth_) + 2;
    for (size_t i = 0; i < kLines; ++i) {
        const int length = static_cast<int>(length_[i]);
        lines_[i].prefetch(length + wander, std::max(1, length - wander), n);
    }
    outAllPassL_.prefetch(n);
    outAllPassR_.prefetch(n);
    // Tapped with the input passed along and written afterwards, as in the early reflections, so a
    // pre-delay shorter than the block, even zero, can take its samples from the input.
    preL_.tapBlockAhead(inL, preSamples_, l, n);
    preR_.tapBlockAhead(inR, preSamples_, r, n);
    preL_.write(inL, n);
    preR_.write(inR, n);
    for (size_t k = 0; k < 2; ++k) {
        inL_[k].processBlock(l, n);
        inR_[k].processBlock(r, n);
    }
    // The lines leave the two output sides in l and r.
    if (dampHz_ > 0.0f) {
        runLines<true>(l, r, n);
    } else {
        runLines<false>(l, r, n);
    }
    outAllPassL_.processBlock(l, n);
    outAllPassR_.processBlock(r, n);
    auto bassL = bassL_;
    auto bassR = bassR_;
    auto hpfL = hpfL_;
    auto hpfR = hpfR_;
    auto lpfL = lpfL_;
    auto lpfR = lpfR_;
    const float boost = bassBoost_;
    const float width = width_;
    const float wet = wet_;
    const float dry = dry_;
    // The boost adds a low-passed copy on top of the signal: with a boost of 0.5, deep bass comes
    // out at 1.5 times its level and treble almost unchanged. At zero the loop is skipped and the
    // two bass filters keep their state.
    if (boost != 0.0f) {
        for (unsigned s = 0; s < n; ++s) {
            l[s] += boost * bassL.process(l[s]);
            r[s] += boost * bassR.process(r[s]);
        }
    }
    for (unsigned s = 0; s < n; ++s) {
        float wl = lpfL.process(hpfL.process(l[s]));
        float wr = lpfR.process(hpfR.process(r[s]));
        ApplyWidth(width, wl, wr);
        const float dl = inL[s];
        const float dr = inR[s];
        outL[s] = wet * wl + dry * dl;
        outR[s] = wet * wr + dry * dr;
    }
    bassL_ = bassL;
    bassR_ = bassR;
    hpfL_ = hpfL;
    hpfR_ = hpfR;
    lpfL_ = lpfL;
    lpfR_ = lpfR;
}

namespace {

// Four lanes of floats or ints; eight lines are two of them. Plain element-wise operations, so
// the results are those of the scalar arithmetic, lane by lane.
using V4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));
using U4 = uint32_t __attribute__((vector_size(16)));

// memcpy puts no alignment demand on the pointer and breaks no aliasing rule, which a cast to a
// vector pointer could do.
inline V4 Load(const float* p) {
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store(float* p, V4 v) { std::memcpy(p, &v, sizeof v); }

/// Sanitize() on four lanes.
inline V4 SanitizeLanes(V4 x) {
    const U4 bits = reinterpret_cast<U4>(x);
    // One more in the exponent field: zero stays at the bound and all ones wraps to negative,
    // so one signed comparison keeps exactly the normal numbers.
    const U4 shifted = (bits & 0x7f800000u) + 0x00800000u;
    // The comparison gives all ones in a lane to keep and zero in the others, so the AND below
    // passes a number whole or turns it into +0. Traced: 1.0f has the exponent bits 0x3f800000,
    // which become 0x40000000 and pass. Zero and subnormals give exactly 0x00800000 and fail.
    // Infinity and NaN give 0x80000000, negative as a signed number, and fail.
    const I4 keep = reinterpret_cast<I4>(shifted) > 0x00800000;
    return reinterpret_cast<V4>(bits & reinterpret_cast<U4>(keep));
}

}  // namespace

// Takes the diffused input in l and r and leaves the lines' output in the same buffers. Damped is
// a template parameter so that the choice is made once per block and not for each sample. All
// state is loaded from the members first and stored back at the end, including the write positions
// and phasors, so nothing else may touch the lines in between.
template <bool Damped>
void LateNetwork::runLines(float* l, float* r, unsigned n) {
    // The eight lines' filter state lives in vector registers for the whole block, the even lines
    // (the ones that wander, fed from the left) in one vector and the odd ones (steady, fed from
    // the right) in the other, so each filter step of all eight lines is two vector operations.
    // The block goes in runs short enough that every read of a run comes from samples written
    // before it: the reads of a run are gathered first, line by line, then the filters run, then
    // the run is written back line by line. No lane moves between vector and scalar registers
    // inside the recursive loop.
    constexpr size_t kEven[4] = {0, 2, 4, 6};
    constexpr size_t kOdd[4] = {1, 3, 5, 7};
    constexpr unsigned kRun = 128;
    std::array<float*, kLines> buffer{};
    std::array<size_t, kLines> mask{};
    std::array<size_t, kLines> write{};
    for (size_t i = 0; i < kLines; ++i) {
        buffer[i] = lines_[i].data();
        mask[i] = lines_[i].mask();
        write[i] = lines_[i].writeIndex();
    }
    auto gather = [](const Lanes& from, const size_t (&lines)[4]) {
        return V4{from[lines[0]], from[lines[1]], from[lines[2]], from[lines[3]]};
    };
    auto scatter = [](Lanes& to, const size_t (&lines)[4], V4 v) {
        for (size_t q = 0; q < 4; ++q) {
            to[lines[q]] = v[q];
        }
    };
    Lanes gLowLanes{}, gHighLanes{}, most{};
    for (size_t i = 0; i < kLines; ++i) {
        // The low and high gains are kept as differences from the middle gain, because the filter
        // step starts from the whole signal times the middle gain and adds corrections for the two
        // outer bands.
        gLowLanes[i] = gLow_[i] - gMid_[i];
        gHighLanes[i] = gHigh_[i] - gMid_[i];
        most[i] = static_cast<float>(lines_[i].capacity());
    }
    // Lanes 0: the even lines, 1: the odd lines.
    const V4 lengthEven = gather(length_, kEven);
    const V4 topEven = gather(most, kEven);
    V4 gMid[2], gLow[2], gHigh[2], lowCoef[2], low2Coef[2], highCoef[2], dampCoef[2];
    V4 low[2], low2[2], high[2], damp[2];
    for (size_t k = 0; k < 2; ++k) {
        const auto& lines = k == 0 ? kEven : kOdd;
        gMid[k] = gather(gMid_, lines);
        gLow[k] = gather(gLowLanes, lines);
        gHigh[k] = gather(gHighLanes, lines);
        lowCoef[k] = gather(lowCoef_, lines);
        low2Coef[k] = gather(low2Coef_, lines);
        highCoef[k] = gather(highCoef_, lines);
        dampCoef[k] = gather(dampCoef_, lines);
        low[k] = gather(lowState_, lines);
        low2[k] = gather(low2State_, lines);
        high[k] = gather(highState_, lines);
        damp[k] = gather(dampState_, lines);
    }
    // A steady line reads a whole number of samples back: its fractional read is that sample.
    std::array<size_t, 4> oddBack{};
    // The run: no read reaches a sample of its own run. A wandering line reads at least its
    // length less the depth back (a margin covers the phasor's rounding).
    unsigned run = kRun;
    for (size_t q = 0; q < 4; ++q) {
        const size_t j = kOdd[q];
        oddBack[q] = static_cast<size_t>(static_cast<int>(std::clamp(length_[j], 1.0f, most[j])));
        run = std::min(run, static_cast<unsigned>(oddBack[q]));
        const size_t i = kEven[q];
        // The run limit in numbers: a line of 100 samples with a depth of 10 gives 100 − 10.1 =
        // 89.9, cut to 89, less one is 88, so runs are at most 88 samples. A line of 2000 with a
        // depth of 24 gives 1974 and leaves the run at 128. The limit never falls below 1, which
        // the outer loop needs to advance, and reads are clamped to at least one sample back to
        // match.
        const int nearest = static_cast<int>(length_[i] - depth_ * 1.01f) - 1;
        run = std::min(run, static_cast<unsigned>(std::max(1, nearest)));
    }
    const V4 cosStep = Load(lfoCos_.data());
    const V4 sinStep = Load(lfoSin_.data());
    V4 phS = Load(lfoS_.data());
    V4 phC = Load(lfoC_.data());
    const V4 depth = V4{} + depth_;
    const V4 one = V4{} + 1.0f;
    const V4 alternate{1.0f, -1.0f, 1.0f, -1.0f};
    const V4 halves{1.0f, 1.0f, -1.0f, -1.0f};
    constexpr float kScale = 0.35355339f;  // 1 / sqrt(8), keeps the Hadamard mix lossless
    // Per sample of a run, four lanes each: the wandering reads' whole and fractional parts, the
    // lines' outputs (even, odd) and what goes back into them (even, odd).
    alignas(16) int32_t whole[kRun][4];
    alignas(16) float frac[kRun][4];
    alignas(16) float outEven[kRun][4];
    alignas(16) float outOdd[kRun][4];
    alignas(16) float toEven[kRun][4];
    alignas(16) float toOdd[kRun][4];
    for (unsigned from = 0; from < n; from += run) {
        const unsigned m = std::min(run, n - from);
        for (unsigned s = 0; s < m; ++s) {
            // Advances the four oscillators by rotating each sine and cosine pair by its fixed
            // step, using the angle sum formulas, so no sine is computed per sample. Both new
            // values need both old ones, hence sv and cv before phS and phC are replaced.
            const V4 sv = phS * cosStep + phC * sinStep;
            const V4 cv = phC * cosStep - phS * sinStep;
            // Keeps the phasors on the unit circle against rounding drift.
            const V4 norm = 1.5f - 0.5f * (sv * sv + cv * cv);
            // The factor is one Newton step toward 1 over the length. If the squared length has
            // drifted to 1.002, norm is 0.999 and the squared length after scaling is 0.999997.
            phS = sv * norm;
            phC = cv * norm;
            V4 d = lengthEven + depth * phS;
            // Clamped between one sample and the line's capacity before the conversion. As d is
            // then positive, cutting off the fraction rounds down: 1234.25 splits into whole 1234
            // and frac 0.25.
            d = d < one ? one : d;
            d = topEven < d ? topEven : d;
            const I4 w = __builtin_convertvector(d, I4);
            std::memcpy(whole[s], &w, sizeof w);
            Store(frac[s], d - __builtin_convertvector(w, V4));
        }
        for (size_t q = 0; q < 4; ++q) {
            const size_t i = kEven[q];
            const float* line = buffer[i];
            const size_t lineMask = mask[i];
            const size_t base = write[i];
            for (unsigned s = 0; s < m; ++s) {
                // The subtraction may go below zero and wrap, which is harmless because the mask
                // keeps only the low bits. With a mask of 1023, base 3, s 0 and a delay of 5, the
                // index is −2 modulo the word size and lands on 1022.
                const size_t at = base + s - static_cast<size_t>(whole[s][q]);
                const float a = line[at & lineMask];
                const float b = line[(at - 1) & lineMask];
                // b is one sample older than a, so a fraction of 0.25 takes three quarters of the
                // sample 1234 back and one quarter of the one 1235 back.
                outEven[s][q] = a + (b - a) * frac[s][q];
            }
            const size_t j = kOdd[q];
            const float* steady = buffer[j];
            const size_t steadyMask = mask[j];
            const size_t at = write[j] - oddBack[q];
            for (unsigned s = 0; s < m; ++s) {
                // The start was fixed outside the loop and advances with s, so the delay stays
                // constant over the run. No interpolation is needed.
                outOdd[s][q] = steady[(at + s) & steadyMask];
            }
        }
        float* runL = l + from;
        float* runR = r + from;
        for (unsigned s = 0; s < m; ++s) {
            const V4 o[2] = {Load(outEven[s]), Load(outOdd[s])};
            V4 h[2];
            for (size_t k = 0; k < 2; ++k) {
                // Each filter step has the form x + (state − x) × coefficient: a coefficient of 0
                // passes x straight through, and one close to 1 almost holds the old state. The
                // states are sanitized at each step because they feed themselves; a NaN would
                // never leave, and subnormal numbers would slow down a fading tail.
                const V4 x = o[k];
                // Two poles on the low side keep the long bass decay out of the middle band.
                low[k] = SanitizeLanes(x + (low[k] - x) * lowCoef[k]);
                low2[k] = SanitizeLanes(low[k] + (low2[k] - low[k]) * low2Coef[k]);
                high[k] = SanitizeLanes(x + (high[k] - x) * highCoef[k]);
                const V4 highPart = SanitizeLanes(x - high[k]);
                // For a steady signal low2 settles at x and highPart at 0, so the sum is gMid·x +
                // (low gain − gMid)·x, the low gain alone: 0.8 and 0.9 give 0.8x + 0.1x = 0.9x.
                // For the highest frequencies low2 and high are close to 0, highPart is close to
                // x, and the high gain remains.
                const V4 shaped = gMid[k] * x + gLow[k] * low2[k] + gHigh[k] * highPart;
                if constexpr (Damped) {
                    damp[k] = SanitizeLanes(shaped + (damp[k] - shaped) * dampCoef[k]);
                    h[k] = damp[k];
                } else {
                    h[k] = shaped;
                }
            }
            // Hadamard mix (fast transform) over lines 0..7: neighbours (an even line with the
            // odd one after it), then lines two apart, then four apart.
            V4 even = h[0] + h[1];
            V4 odd = h[0] - h[1];
            even = __builtin_shufflevector(even, even, 0, 0, 2, 2) +
                   __builtin_shufflevector(even, even, 1, 1, 3, 3) * alternate;
            odd = __builtin_shufflevector(odd, odd, 0, 0, 2, 2) + __builtin_shufflevector(odd, odd, 1, 1, 3, 3) * alternate;
            even = __builtin_shufflevector(even, even, 0, 1, 0, 1) +
                   __builtin_shufflevector(even, even, 2, 3, 2, 3) * halves;
            odd = __builtin_shufflevector(odd, odd, 0, 1, 0, 1) + __builtin_shufflevector(odd, odd, 2, 3, 2, 3) * halves;
            // Sanitized again at the entrance to the lines, since an infinite or NaN input sample
            // stored here would keep circulating. runL and runR still hold the input at this
            // point.
            Store(toEven[s], SanitizeLanes(even * kScale + runL[s]));
            Store(toOdd[s], SanitizeLanes(odd * kScale + runR[s]));
        }
        for (unsigned s = 0; s < m; ++s) {
            const float* e = outEven[s];
            const float* o = outOdd[s];
            // Only now may the input in runL and runR be overwritten, as the loop above has
            // finished reading it. The outputs are the raw line reads, before decay filtering and
            // mixing: the left side takes the even lines and the right side the odd ones, with
            // alternating signs.
            runL[s] = 0.5f * (e[0] - e[1] + e[2] - e[3]);
            runR[s] = 0.5f * (o[0] - o[1] + o[2] - o[3]);
        }
        for (size_t q = 0; q < 4; ++q) {
            for (const size_t i : {kEven[q], kOdd[q]}) {
                const auto& to = (i & 1) == 0 ? toEven : toOdd;
                float* line = buffer[i];
                const size_t lineMask = mask[i];
                const size_t base = write[i];
                for (unsigned s = 0; s < m; ++s) {
                    line[(base + s) & lineMask] = to[s][q];
                }
                // The position counts on without wrapping and is masked at each use. It moves by
                // m, not by run, because the last run of a block may be shorter.
                write[i] = base + m;
            }
        }
    }
    for (size_t i = 0; i < kLines; ++i) {
        lines_[i].setWriteIndex(write[i]);
    }
    for (size_t k = 0; k < 2; ++k) {
        const auto& lines = k == 0 ? kEven : kOdd;
        // Puts the filter states back for the next block. In the undamped version damp was never
        // changed, so its old value simply returns.
        scatter(lowState_, lines, low[k]);
        scatter(low2State_, lines, low2[k]);
        scatter(highState_, lines, high[k]);
        scatter(dampState_, lines, damp[k]);
    }
    Store(lfoS_.data(), phS);
    Store(lfoC_.data(), phC);
}

//==============================================================================
// Comb tank

CombTank::CombTank(std::vector<float> combMs, std::vector<float> allPassMs)
    : combMs_(std::move(combMs)), allPassMs_(std::move(allPassMs)) {
    const size_t combs = combMs_.size();
    combsL_.resize(combs);
    combsR_.resize(combs);
    // Lengths and gains of both sides share one array: 2i is comb i on the left and 2i + 1 the
    // same comb on the right.
    combLen_.resize(combs * 2);
    combGain_.resize(combs * 2);
    for (size_t i = 0; i < combs; ++i) {
        // The extra 5 ms leaves room for the 0.52 ms that retune() adds on the right side.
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

// Derives all lengths and gains again after any change of rate, decay or pre-delay. The gains come
// from the clamped comb lengths, so the two sides decay over the same time although the right
// combs are longer.
void CombTank::retune() {
    // The right side's combs run slightly longer, which decorrelates the two sides.
    constexpr double kRightSpreadMs = 0.52;
    for (size_t i = 0; i < combMs_.size(); ++i) {
        combLen_[2 * i] = combsL_[i].clampDelay(Samples(combMs_[i], rate_));
        combLen_[2 * i + 1] = combsR_[i].clampDelay(Samples(combMs_[i] + kRightSpreadMs, rate_));
        combGain_[2 * i] = DecayGain(combLen_[2 * i], rt60_, rate_);
        combGain_[2 * i + 1] = DecayGain(combLen_[2 * i + 1], rt60_, rate_);
    }
    // Used as the step of the run loop in processreplace(). With no combs it falls back to 1,
    // because a step of 0 would never advance.
    shortestComb_ = combLen_.empty() ? 1 : *std::min_element(combLen_.begin(), combLen_.end());
    for (size_t i = 0; i < allPassMs_.size(); ++i) {
        allPassL_[i].setDelay(Samples(allPassMs_[i], rate_));
        allPassR_[i].setDelay(Samples(allPassMs_[i] * 1.07, rate_));
    }
    preSamples_ = preL_.clampDelay(Samples(preDelayMs_, rate_));
    // Applied again because both its upper limit, half the sample rate, and the filter coefficient
    // depend on the rate.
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

// Overwrites the output and takes any count, split into chunks that fit the scratch buffers.
// Within a chunk the path is pre-delay, the sum of all combs in parallel, scaling, the all-passes
// in series, damping, width and the dry mix. State is stored back at the end of each chunk, so the
// split cannot be heard.
void CombTank::processreplace(const float* inL, const float* inR, float* outL, float* outR, unsigned count) {
    // Unrelated signals add up in power, so their sum grows with the square root of their number.
    // Four combs give 1/2 × 0.5 = 0.25.
    const float scale = 1.0f / std::sqrt(static_cast<float>(combMs_.size())) * 0.5f;
    ChunkBuffer fedL, fedR, left, right;
    float* xl = fedL.data();
    float* xr = fedR.data();
    float* l = left.data();
    float* r = right.data();
    InChunks(count, [&](unsigned at, unsigned n) {
        preL_.tapBlockAhead(inL + at, preSamples_, xl, n);
        preR_.tapBlockAhead(inR + at, preSamples_, xr, n);
        preL_.write(inL + at, n);
        preR_.write(inR + at, n);
        for (size_t i = 0; i < combMs_.size(); ++i) {
            combsL_[i].prefetch(combLen_[2 * i], combLen_[2 * i], n);
            combsR_[i].prefetch(combLen_[2 * i + 1], combLen_[2 * i + 1], n);
        }
        for (size_t i = 0; i < allPassL_.size(); ++i) {
            allPassL_[i].prefetch(n);
            allPassR_[i].prefetch(n);
        }
        std::fill(l, l + n, 0.0f);
        std::fill(r, r + n, 0.0f);
        // A comb reads only what it wrote a whole loop ago, so runs no longer than the shortest
        // comb go through each comb in turn; each sample still sums the combs in order.
        const auto step = static_cast<unsigned>(shortestComb_);
        for (unsigned from = 0; from < n; from += step) {
            // With a shortest comb of 100 samples, a chunk of 250 goes through as runs of 100, 100
            // and 50.
            const unsigned m = std::min(step, n - from);
            for (size_t i = 0; i < combMs_.size(); ++i) {
                // Adds the comb's output to what is already in l, which is why both buffers were
                // zeroed first.
                combsL_[i].combBlock(combLen_[2 * i], combGain_[2 * i], xl + from, l + from, m);
                combsR_[i].combBlock(combLen_[2 * i + 1], combGain_[2 * i + 1], xr + from, r + from, m);
            }
        }
        for (unsigned s = 0; s < n; ++s) {
            l[s] *= scale;
            r[s] *= scale;
        }
        for (size_t i = 0; i < allPassL_.size(); ++i) {
            allPassL_[i].processBlock(l, n);
            allPassR_[i].processBlock(r, n);
        }
        // The damping shapes the tank's output, not its loop, so the decay time stays as set.
        auto dampL = dampL_;
        auto dampR = dampR_;
        const float width = width_;
        const float wet = wet_;
        const float dry = dry_;
        const float* dryL = inL + at;
        const float* dryR = inR + at;
        float* oL = outL + at;
        float* oR = outR + at;
        for (unsigned s = 0; s < n; ++s) {
            float lv = dampL.process(l[s]);
            float rv = dampR.process(r[s]);
            ApplyWidth(width, lv, rv);
            const float dl = dryL[s];
            const float dr = dryR[s];
            oL[s] = wet * lv + dry * dl;
            oR[s] = wet * rv + dry * dr;
        }
        dampL_ = dampL;
        dampR_ = dampR;
    });
}

//==============================================================================
// Plate tank

namespace {
// Branch timings in milliseconds: modulated all-pass, first delay, second all-pass, second delay.
constexpr std::array<std::array<float, 4>, 2> kBranchMs{{{30.5f, 141.7f, 60.5f, 106.3f}, {22.6f, 149.6f, 89.2f, 125.0f}}};
constexpr std::array<float, 4> kInputMs{4.77f, 3.59f, 12.73f, 9.30f};
constexpr std::array<float, 4> kInputGain{0.75f, 0.75f, 0.625f, 0.625f};
// How far the first all-pass of a branch swings to either side: 24 samples at 48000 Hz.
constexpr float kModulationMs = 0.5f;
}  // namespace

PlateTank::PlateTank() {
    pre_.allocate(0.25);
    for (size_t i = 0; i < input_.size(); ++i) {
        input_[i].allocate(kInputMs[i] / 1000.0 + 0.005);
        input_[i].setGain(kInputGain[i]);
    }
    for (size_t k = 0; k < 2; ++k) {
        // Leaves room for the swing above the nominal delay: 30.5 ms gets 1 ms for the modulation
        // and another 5 ms of margin.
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
        // The gain is applied once on each passage through a branch, so it is computed from the
        // summed length of all four stages. The first branch adds up to 339 ms; for a decay of 2 s
        // it has to lose about 10.2 dB a passage. The second, at 386.4 ms, has to lose about 11.6
        // dB.
        const double branch = modulated_[k].delay() + lenA_[k] + second_[k].delay() + lenB_[k];
        gain_[k] = DecayGain(branch, rt60_, rate_);
        damp_[k].setCutoff(dampHz_, rate_);
        // The second branch starts a quarter turn after the first, so the two are not stretched at
        // the same moment.
        lfo_[k].set(std::min(spin_, spinLimit_), rate_, kPi * static_cast<double>(k) / 2.0);
    }
    depth_ = static_cast<float>(Samples(kModulationMs, rate_));
    // A run reads its feedback from before it, and writes each delay whole before tapping it,
    // which must not overwrite what a tap still needs; every tap reads at least one sample back.
    int most = static_cast<int>(kRun);
    int shortestTap = std::numeric_limits<int>::max();
    for (size_t k = 0; k < 2; ++k) {
        // lenB_ bounds the feedback reads. The other two terms are the free space in each ring: a
        // ring of 8192 samples with a delay of 6802 leaves 1390 that can be written before the
        // oldest sample still needed is lost.
        most = std::min({most, lenB_[k], static_cast<int>(delayA_[k].mask() + 1) - lenA_[k],
                         static_cast<int>(delayB_[k].mask() + 1) - lenB_[k]});
        // A quarter of the first delay and a third of the second are the smallest fractions tapped
        // in processreplace(). A shorter tap added there has to be added here too.
        shortestTap = std::min({shortestTap, lenA_[k] / 4, lenB_[k] / 3});
    }
    runLimit_ = shortestTap < 1 ? 1u : static_cast<unsigned>(std::max(1, most));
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
    // This holds samples already taken from the second delays for the next run, so clearing the
    // delays alone would let one old sample through on each branch.
    feedback_ = {};
    dcL_.clear();
    dcR_.clear();
    outL_.clear();
    outR_.clear();
}

// Adds both inputs to mono, sends that through the pre-delay and four all-passes in series, and
// feeds the same result to both branches. A branch is a modulated all-pass, a delay, damping with
// the decay gain, a second all-pass and a second delay, whose end goes into the other branch. The
// stereo image comes only from the output taps and the width.
void PlateTank::processreplace(const float* inL, const float* inR, float* outL, float* outR, unsigned count) {
    ChunkBuffer fed, left, right;
    float* x = fed.data();
    float* l = left.data();
    float* r = right.data();
    InChunks(count, [&](unsigned at, unsigned n) {
        const float* dryL = inL + at;
        const float* dryR = inR + at;
        for (unsigned s = 0; s < n; ++s) {
            // l serves as scratch for the mono sum here. Once it has been tapped and written to
            // the pre-delay, the output taps reuse it.
            l[s] = 0.5f * (dryL[s] + dryR[s]);
        }
        pre_.tapBlockAhead(l, preSamples_, x, n);
        pre_.write(l, n);
        for (auto& a : input_) {
            a.processBlock(x, n);
        }
        // The branches go in runs: a run's feedback was written before it (the second delays
        // are far longer than a run), so each stage of a branch runs over the whole run in turn,
        // and the delays are written a run at a time and tapped afterwards.
        const unsigned most = runLimit_;
        std::array<float, kRun> in0, in1, v, tapped;
        std::array<std::array<float, kRun>, 8> taps;
        for (unsigned from = 0; from < n; from += most) {
            const unsigned m = std::min(most, n - from);
            const float* xs = x + from;
            // The inputs of both branches are gathered before either branch runs. Running branch 0
            // first would write its second delay, and the reads for branch 1 would then be off by
            // a whole run.
            for (size_t k = 0; k < 2; ++k) {
                float* in = k == 0 ? in0.data() : in1.data();
                const Delay& other = delayB_[1 - k];
                const int len = lenB_[1 - k];
                in[0] = xs[0] + feedback_[k];
                for (unsigned s = 1; s < m; ++s) {
                    // Nothing of this run is written yet, so each later sample sits one step
                    // nearer to the write position. With a length of 5102, sample 0 uses the value
                    // saved in feedback_, sample 1 reads 5101 back and sample 127 reads 4975 back.
                    in[s] = xs[s] + other.tap(len - static_cast<int>(s));
                }
            }
            for (size_t k = 0; k < 2; ++k) {
                const float* in = k == 0 ? in0.data() : in1.data();
                DiffusionAllPass& modulated = modulated_[k];
                Lfo lfo = lfo_[k];
                const float base = static_cast<float>(modulated.delay());
                const float depth = depth_;
                for (unsigned s = 0; s < m; ++s) {
                    // The delay moves around its nominal length by the depth, and the oscillator
                    // advances once per sample. Its copy is stored back after the loop so the next
                    // run continues the same wave.
                    v[s] = modulated.processModulated(in[s], base + depth * lfo.next());
                }
                lfo_[k] = lfo;
                delayA_[k].write(v.data(), m);
                delayA_[k].tapBlock(lenA_[k], tapped.data(), m);
                OnePoleLowPass damp = damp_[k];
                const float gain = gain_[k];
                // The only place where a branch loses level on purpose. It sits between the two
                // delays, so both the second delay and the other branch get the damped signal.
                for (unsigned s = 0; s < m; ++s) {
                    tapped[s] = damp.process(tapped[s]) * gain;
                }
                damp_[k] = damp;
                second_[k].processBlock(tapped.data(), m);
                delayB_[k].write(tapped.data(), m);
            }
            // Each branch feeds the other.
            feedback_[0] = delayB_[1].tap(lenB_[1]);
            feedback_[1] = delayB_[0].tap(lenB_[0]);
            // The left side takes three taps from branch 1 and one from branch 0, and the right
            // side the reverse. The fractions differ as well, so a mono input comes out as two
            // different echo patterns. The taps are read after both branches have written their
            // run.
            delayA_[1].tapBlock(lenA_[1] / 3, taps[0].data(), m);
            delayA_[1].tapBlock(lenA_[1] * 2 / 3, taps[1].data(), m);
            delayB_[1].tapBlock(lenB_[1] / 2, taps[2].data(), m);
            delayA_[0].tapBlock(lenA_[0] / 2, taps[3].data(), m);
            delayA_[0].tapBlock(lenA_[0] / 4, taps[4].data(), m);
            delayA_[0].tapBlock(lenA_[0] * 3 / 4, taps[5].data(), m);
            delayB_[0].tapBlock(lenB_[0] / 3, taps[6].data(), m);
            delayA_[1].tapBlock(lenA_[1] / 2, taps[7].data(), m);
            float* runL = l + from;
            float* runR = r + from;
            for (unsigned s = 0; s < m; ++s) {
                // Two taps are added and two subtracted on each side, so content common to all of
                // them largely cancels.
                runL[s] = 0.6f * (taps[0][s] + taps[1][s] - taps[2][s] - taps[3][s]);
                runR[s] = 0.6f * (taps[4][s] + taps[5][s] - taps[6][s] - taps[7][s]);
            }
        }
        auto dcL = dcL_;
        auto dcR = dcR_;
        auto lpL = outL_;
        auto lpR = outR_;
        const float width = width_;
        const float wet = wet_;
        const float dry = dry_;
        float* oL = outL + at;
        float* oR = outR + at;
        for (unsigned s = 0; s < n; ++s) {
            float lv = lpL.process(dcL.process(l[s]));
            float rv = lpR.process(dcR.process(r[s]));
            ApplyWidth(width, lv, rv);
            const float dl = dryL[s];
            const float dr = dryR[s];
            oL[s] = wet * lv + dry * dl;
            oR[s] = wet * rv + dry * dr;
        }
        // Stored back after each chunk, because the next chunk of the same call copies them again
        // at its start.
        dcL_ = dcL;
        dcR_ = dcR;
        outL_ = lpL;
        outR_ = lpR;
    });
}

}  // namespace audio::reverb
