/*
 * Builds three kinds of preset reverb (hall, plate, room) out of shared units, and turns their
 * numbered parameters into unit settings. Control threads only store targets and a pending rate;
 * at the start of process() the base class calls applyRate() if the rate changed, then apply() for
 * each changed parameter in index order, then render() in chunks. Hall and room send early
 * reflections into a late network through the shared mix, while the plate runs one of three tanks.
 * The factory, the rate setter and the tail length at the end work on a preset number or on the
 * abstract type.
 */
#include "audio/reverb/preset_reverbs.h"

#include <algorithm>
#include <cmath>

namespace audio {
namespace {

constexpr float kZero = 1.1920928955078125e-7f;

// Starting values for the early reflections of hall and room. The width is provisional: the first
// process() replaces it from the kind's width parameter.
void SetUpEarly(reverb::EarlyReflections& early) {
    early.setDry(0.0f);
    early.setWet(0.0f);
    early.setWidth(0.8f);
    early.setLRDelay(0.3f);
    early.setLRCrossApFreq(750.0f, 4.0f);
    early.setDiffusionApFreq(150.0f, 4.0f);
}

void SetUpLate(reverb::LateNetwork& late) {
    late.setWet(0.0f);
    late.setDry(0.0f);
    late.setWidth(1.0f);
}

// Keeps a cutoff between 0 and half the rate: 13000 Hz at a rate of 16000 becomes 8000.
float Clamped(float hz, double rate) { return std::clamp(hz, 0.0f, static_cast<float>(rate / 2.0)); }

/// The plate's and the room's input filter: high-pass, then low-pass, on local copies of the
/// filters so their state stays in registers over the block.
void BandFilter(reverb::OnePoleHighPass& hpfL, reverb::OnePoleLowPass& lpfL, reverb::OnePoleHighPass& hpfR,
                reverb::OnePoleLowPass& lpfR, const float* inL, const float* inR, float* outL, float* outR,
                unsigned n) {
    auto hl = hpfL;
    auto ll = lpfL;
    auto hr = hpfR;
    auto lr = lpfR;
    for (unsigned s = 0; s < n; ++s) {
        outL[s] = reverb::Sanitize(ll.process(hl.process(inL[s])));
        outR[s] = reverb::Sanitize(lr.process(hr.process(inR[s])));
    }
    // Hands the filter state back for the next block; without this each block would start from
    // stale state and click at the seam.
    hpfL = hl;
    lpfL = ll;
    hpfR = hr;
    lpfR = lr;
}

}  // namespace

namespace hall {

// A value's position in a row is its parameter index, so the columns must stay in step with the
// cases of apply() and with the positions PresetTailSeconds() reads.
const std::array<HallDSP::Preset, 2> HallDSP::kPresets{{
    {"Large Vocal Hall", {0, 10, 20, 40, 100, 12, 80, 4, 700, 2.25f, 6250, 4600, 0.3f, 2.1f, 17, 2.4f, 23, 10}},
    {"Small Vocal Hall", {0, 10, 20, 24, 80, 4, 60, 4, 500, 1.25f, 6250, 5200, 0.35f, 3.1f, 15, 1.2f, 23, 10}},
}};

HallDSP::HallDSP(double sampleRate)
    : PresetKind(sampleRate), late_({60.1f, 71.3f, 83.9f, 97.1f, 109.7f, 124.3f, 137.9f, 151.1f}, 1.0f) {
    SetUpEarly(early_);
    SetUpLate(late_);
    // process() calls applyRate() only when the pending rate differs from the current one, and the
    // two start equal, so the units must get their first rate here.
    applyRate();
}

void HallDSP::applyRate() {
    early_.setSampleRate(rate_);
    late_.setSampleRate(rate_);
}

// Silences the units but leaves parameters and mix levels alone, so rendering goes on with the
// same settings.
void HallDSP::reset() {
    early_.mute();
    late_.mute();
}

void HallDSP::apply(size_t index, float v) {
    switch (index) {
        case 0: mix_.dry = v / 100.0f; break;
        case 1: mix_.early = v / 100.0f; break;
        case 2: mix_.late = v / 100.0f; break;
        case 3:
            // One size value drives both units on different scales: 40 gives 4.0 for the early
            // reflections and 0.5 for the late network.
            early_.setRSFactor(v / 10.0f);
            late_.setRSFactor(v / 80.0f);
            break;
        case 4:
            early_.setWidth(v / 100.0f);
            late_.setWidth(v / 100.0f);
            break;
        case 5: late_.setPreDelay(v); break;
        case 6:
            late_.setInputDiffusion(v / 140.0f);
            late_.setOutputDiffusion(v / 140.0f);
            break;
        case 7:
            early_.setOutputHpf(v);
            late_.setOutputHpf(v);
            break;
        case 8: late_.setXoverLow(v); break;
        case 9: late_.setRt60FactorLow(v); break;
        case 10:
            early_.setOutputLpf(v);
            late_.setOutputLpf(v);
            break;
        case 11: late_.setXoverHigh(v); break;
        case 12: late_.setRt60FactorHigh(v); break;
        case 13: late_.setSpin(v); break;
        case 14: late_.setWander(v); break;
        case 15: late_.setRt60(v); break;
        // Share of the early reflections added to the late network's input: 23 becomes 0.23.
        case 16: mix_.send = v / 100.0f; break;
        // A value of practically zero is replaced by a factor of 0.001, so the network is not
        // given exactly 0 here; 10 becomes 0.1.
        case 17: late_.setModulationFactor(std::fabs(v) < kZero ? 0.001f : v / 100.0f); break;
        default: break;
    }
}

void HallDSP::render(const float* inL, const float* inR, float* outL, float* outR, unsigned n) {
    // The hall has no input filter, so the same input serves as reverb feed and as dry signal.
    mix_.render(early_, late_, inL, inR, inL, inR, outL, outR, n);
}

}  // namespace hall

namespace plate {

NRev::NRev() : CombTank({25.3f, 26.9f, 28.9f, 30.7f, 32.3f, 33.9f}, {5.0f, 1.7f, 0.6f}) {}

NRevB::NRevB() : CombTank({22.1f, 24.5f, 26.3f, 28.7f, 30.5f, 32.9f, 34.7f, 36.9f}, {6.1f, 4.3f, 2.1f, 0.9f}) {}

// Rows hold ten values for nine parameters; loadRow() ignores the last. The third value picks the
// tank: 2 for the first preset, 1 for the second.
const std::array<PlateDSP::Preset, 2> PlateDSP::kPresets{{
    {"Phat Tank", {0, 100, 2, 150, 10, 1, 50, 10000, 5050, 0}},
    {"Clear Plate", {0, 100, 1, 100, 0, 0.6f, 100, 13000, 7000, 0}},
}};

PlateDSP::PlateDSP(double sampleRate) : PresetKind(sampleRate) {
    // The tanks get no dry level and full wet level because render() mixes in the dry signal
    // itself. The casts give both comb tanks one pointer type; the plate tank has its own type and
    // is set up separately below.
    for (reverb::CombTank* tank : {static_cast<reverb::CombTank*>(&nrev_), static_cast<reverb::CombTank*>(&nrevb_)}) {
        tank->setDryR(0.0f);
        tank->setWetR(1.0f);
        tank->setMuteOnChange(false);
    }
    strev_.setDryR(0.0f);
    strev_.setWetR(1.0f);
    strev_.setMuteOnChange(false);
    strev_.setDcCutFreq(6.0f);
    strev_.setSpinLimit(12.0f);
    strev_.setSpin(0.15f);
    applyRate();
}

void PlateDSP::applyRate() {
    nrev_.setSampleRate(rate_);
    nrevb_.setSampleRate(rate_);
    strev_.setSampleRate(rate_);
    // Filter coefficients depend on the rate, and a parameter whose value is unchanged is not
    // applied again, so the cutoffs are recomputed here. They come from the targets because the
    // current values are still -1 before the first process().
    hpfL_.setCutoff(Clamped(params_.target(6), rate_), rate_);
    hpfR_.setCutoff(Clamped(params_.target(6), rate_), rate_);
    lpfL_.setCutoff(Clamped(params_.target(7), rate_), rate_);
    lpfR_.setCutoff(Clamped(params_.target(7), rate_), rate_);
}

void PlateDSP::reset() {
    nrev_.mute();
    nrevb_.mute();
    strev_.mute();
    hpfL_.clear();
    hpfR_.clear();
    lpfL_.clear();
    lpfR_.clear();
}

void PlateDSP::apply(size_t index, float v) {
    switch (index) {
        case 0: dry_ = v / 100.0f; break;
        case 1: wet_ = v / 100.0f; break;
        case 2: {
            // The fraction is cut off, so 1.9 selects tank 1. A number outside 0 to 2 keeps the
            // present tank.
            const int tank = static_cast<int>(v);
            if (tank >= 0 && tank <= 2 && tank != tank_) {
                // Mutes the tank being left, since it stops being rendered and would otherwise
                // resume its old tail when selected again.
                if (tank_ == 0) {
                    nrev_.mute();
                } else if (tank_ == 1) {
                    nrevb_.mute();
                } else {
                    strev_.mute();
                }
                tank_ = tank;
            }
            break;
        }
        case 3:
            // Every tank receives each setting, selected or not, so a later switch needs no
            // catching up. A width of 150 becomes 1.25.
            nrev_.setWidth(v / 120.0f);
            nrevb_.setWidth(v / 120.0f);
            strev_.setWidth(v / 120.0f);
            break;
        case 4:
            nrev_.setPreDelay(v);
            nrevb_.setPreDelay(v);
            strev_.setPreDelay(v);
            break;
        case 5:
            nrev_.setRt60(v);
            nrevb_.setRt60(v);
            strev_.setRt60(v);
            break;
        case 6:
            hpfL_.setCutoff(Clamped(v, rate_), rate_);
            hpfR_.setCutoff(Clamped(v, rate_), rate_);
            break;
        case 7:
            lpfL_.setCutoff(Clamped(v, rate_), rate_);
            lpfR_.setCutoff(Clamped(v, rate_), rate_);
            break;
        case 8:
            nrev_.setDamping(v);
            nrevb_.setDamping(v);
            strev_.setDamp(v);
            // The output damping stays at 16000 until v passes 8000: 7000 gives 16000, 9000 gives
            // 18000.
            strev_.setOutputDamp(std::max(2.0f * v, 16000.0f));
            break;
        default: break;
    }
}

void PlateDSP::render(const float* inL, const float* inR, float* outL, float* outR, unsigned n) {
    // Each buffer holds kChunk samples, so n must not exceed that; process() ensures it by cutting
    // the call into chunks.
    reverb::ChunkBuffer filteredL, filteredR, wetL, wetR;
    BandFilter(hpfL_, lpfL_, hpfR_, lpfR_, inL, inR, filteredL.data(), filteredR.data(), n);
    if (tank_ == 0) {
        nrev_.processreplace(filteredL.data(), filteredR.data(), wetL.data(), wetR.data(), n);
    } else if (tank_ == 1) {
        nrevb_.processreplace(filteredL.data(), filteredR.data(), wetL.data(), wetR.data(), n);
    } else {
        strev_.processreplace(filteredL.data(), filteredR.data(), wetL.data(), wetR.data(), n);
    }
    const float dry = dry_;
    const float wet = wet_;
    for (unsigned s = 0; s < n; ++s) {
        // Both inputs are read before either output is written, so the outputs may be the input
        // buffers.
        const float l = inL[s];
        const float r = inR[s];
        outL[s] = l * dry + wetL[s] * wet;
        outR[s] = r * dry + wetR[s] * wet;
    }
}

}  // namespace plate

namespace room {

// Rows hold 18 values for 17 parameters; the last one is not loaded.
const std::array<RoomDSP::Preset, 2> RoomDSP::kPresets{{
    {"Large Vocal Room", {0, 10, 20, 20, 20, 100, 4, 1, 98, 3.1f, 12, 16000, 7000, 5000, 0, 400, 101, 0}},
    {"Medium Vocal Room", {0, 10, 20, 20, 12, 100, 2, 0.6f, 92, 2.7f, 12, 16000, 8000, 6000, 0, 400, 94, 0}},
}};

RoomDSP::RoomDSP(double sampleRate)
    : PresetKind(sampleRate), late_({10.3f, 12.9f, 14.1f, 16.7f, 18.3f, 20.9f, 22.7f, 25.3f}, 4.0f) {
    SetUpEarly(early_);
    SetUpLate(late_);
    applyRate();
}

void RoomDSP::applyRate() {
    early_.setSampleRate(rate_);
    late_.setSampleRate(rate_);
    // Parameter 16 is the high-pass cutoff and 11 the low-pass cutoff, recomputed from the targets
    // for the new rate.
    hpfL_.setCutoff(Clamped(params_.target(16), rate_), rate_);
    hpfR_.setCutoff(Clamped(params_.target(16), rate_), rate_);
    lpfL_.setCutoff(Clamped(params_.target(11), rate_), rate_);
    lpfR_.setCutoff(Clamped(params_.target(11), rate_), rate_);
}

void RoomDSP::reset() {
    early_.mute();
    late_.mute();
    hpfL_.clear();
    hpfR_.clear();
    lpfL_.clear();
    lpfR_.clear();
}

// Combines parameters 14, 7 and 4, so a change to any of them must call this. It reads targets, so
// it sees new values of parameters that apply() has not reached yet. With 10, a decay of 1 and a
// size of 20 the boost is 0.5 / 1 * 2 = 1. A decay of zero or less gives 0 and avoids the
// division.
void RoomDSP::applyBassBoost() {
    const float decay = params_.target(7);
    const float boost = decay > 0.0f ? (params_.target(14) / 20.0f) / std::pow(decay, 1.5f) * (params_.target(4) / 10.0f)
                                     : 0.0f;
    late_.setBassBoost(boost);
}

void RoomDSP::apply(size_t index, float v) {
    switch (index) {
        case 0: mix_.dry = v / 100.0f; break;
        case 1: mix_.early = v / 100.0f; break;
        case 2: mix_.send = v / 100.0f; break;
        case 3: mix_.late = v / 100.0f; break;
        case 4:
            early_.setRSFactor(v / 10.0f);
            late_.setRSFactor(v / 10.0f);
            applyBassBoost();
            break;
        case 5:
            // The scales differ: 100 gives about 0.83 for the early reflections but 1.0 for the
            // late network.
            early_.setWidth(v / 120.0f);
            late_.setWidth(v / 100.0f);
            break;
        case 6: late_.setPreDelay(v); break;
        case 7:
            late_.setRt60(v);
            applyBassBoost();
            break;
        case 8:
            late_.setInputDiffusion(v / 120.0f);
            late_.setOutputDiffusion(v / 120.0f);
            break;
        case 9: late_.setSpin(v); break;
        // The offset keeps some wander at zero: 0 gives 0.1, 12 gives 0.16.
        case 10: late_.setWander(v / 200.0f + 0.1f); break;
        case 11:
            lpfL_.setCutoff(Clamped(v, rate_), rate_);
            lpfR_.setCutoff(Clamped(v, rate_), rate_);
            break;
        case 12: early_.setOutputLpf(v); break;
        case 13:
            late_.setDamp(v);
            late_.setOutputDamp(v);
            break;
        case 14: applyBassBoost(); break;
        case 15: late_.setBassBandwidth(v); break;
        case 16:
            hpfL_.setCutoff(Clamped(v, rate_), rate_);
            hpfR_.setCutoff(Clamped(v, rate_), rate_);
            break;
        default: break;
    }
}

void RoomDSP::render(const float* inL, const float* inR, float* outL, float* outR, unsigned n) {
    reverb::ChunkBuffer filteredL, filteredR;
    float* fl = filteredL.data();
    float* fr = filteredR.data();
    BandFilter(hpfL_, lpfL_, hpfR_, lpfR_, inL, inR, fl, fr, n);
    // The reverbs are fed the filtered signal, while the dry part comes from the unfiltered input.
    mix_.render(early_, late_, inL, inR, fl, fr, outL, outR, n);
}

}  // namespace room

std::unique_ptr<AbstractDSP> MakePresetReverb(int preset, double rate) {
    // Even numbers take a kind's first preset and odd ones its second, so 3 is the plate's "Clear
    // Plate".
    const int variant = preset % 2;
    switch (preset) {
        case 0:
        case 1: {
            auto hall = std::make_unique<hall::HallDSP>(rate);
            hall->loadPreset(variant);
            return hall;
        }
        case 2:
        case 3: {
            auto plate = std::make_unique<plate::PlateDSP>(rate);
            plate->loadPreset(variant);
            return plate;
        }
        case 4:
        case 5: {
            auto room = std::make_unique<room::RoomDSP>(rate);
            room->loadPreset(variant);
            return room;
        }
        default:
            return nullptr;
    }
}

// The abstract type has no rate setter, so the kind is found by dynamic cast; a reverb of another
// type is left unchanged. The new rate applies at the next process().
void SetPresetReverbRate(AbstractDSP& reverb, double rate) {
    if (auto* hall = dynamic_cast<hall::HallDSP*>(&reverb)) {
        hall->setSampleRate(rate);
    } else if (auto* plate = dynamic_cast<plate::PlateDSP*>(&reverb)) {
        plate->setSampleRate(rate);
    } else if (auto* room = dynamic_cast<room::RoomDSP*>(&reverb)) {
        room->setSampleRate(rate);
    }
}

namespace reverb {

// Reads the preset tables, not a live reverb, so later parameter changes do not count. Preset 0
// gives 12 / 1000 + 2.4 = 2.412 seconds.
double PresetTailSeconds(int preset) {
    // Pre-delay (ms) and decay (s) by their places in each kind's rows.
    const auto tail = [](const auto& row, size_t pre_delay, size_t decay) {
        return row.values[pre_delay] / 1000.0 + row.values[decay];
    };
    // Must come before the conversion to size_t: -1 % 2 is -1, which would turn into a huge index.
    if (preset < 0 || preset > 5) {
        return 0.0;
    }
    const size_t variant = static_cast<size_t>(preset % 2);
    if (preset < 2) {
        return tail(hall::HallDSP::kPresets[variant], 5, 15);
    }
    if (preset < 4) {
        return tail(plate::PlateDSP::kPresets[variant], 4, 5);
    }
    return tail(room::RoomDSP::kPresets[variant], 6, 7);
}

}  // namespace reverb
}  // namespace audio
