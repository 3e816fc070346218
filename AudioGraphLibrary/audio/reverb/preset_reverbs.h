#pragma once
// The three preset reverb kinds, each with its numbered parameters and two named presets.
#include <array>
#include <atomic>
#include <memory>

#include "audio/reverb/abstract_dsp.h"
#include "audio/reverb/reverb_units.h"

namespace audio {
namespace reverb {

/// What the kinds share: numbered parameters with a table of two presets (a row may carry
/// spare values), a rate handed to the rendering thread, and process(): the pending rate, the
/// changed parameters in index order, then Kind::render in chunks of at most kChunk.
template <typename Kind, unsigned N, size_t Row>
class PresetKind : public AbstractDSP {
public:
    static constexpr unsigned kParameters = N;
    struct Preset {
        const char* name;
        std::array<float, Row> values;
    };

    void setParameter(unsigned index, float value) override { params_.setTarget(index, value); }
    void process(const float* inL, const float* inR, float* outL, float* outR, unsigned count) override {
        DenormalFlush flush;
        const double pending = pendingRate_.load(std::memory_order_relaxed);
        if (pending != rate_) {
            rate_ = pending;
            self().applyRate();
        }
        params_.apply([this](size_t i, float v) { self().apply(i, v); });
        InChunks(count, [&](unsigned at, unsigned n) { self().render(inL + at, inR + at, outL + at, outR + at, n); });
    }
    /// Takes effect at the next process.
    void setSampleRate(double rate) { pendingRate_.store(rate, std::memory_order_relaxed); }
    /// Variant 0 or 1; the values take effect at the next process.
    void loadPreset(int variant) {
        if (variant == 0 || variant == 1) {
            params_.loadRow(Kind::kPresets[static_cast<size_t>(variant)].values);
        }
    }
    float currentValue(unsigned index) const { return params_.current(index); }

protected:
    explicit PresetKind(double rate) : pendingRate_(rate), rate_(rate) {
        params_.loadRow(Kind::kPresets[0].values);
    }

    ParameterSet<N> params_;
    std::atomic<double> pendingRate_;
    double rate_;

private:
    Kind& self() { return static_cast<Kind&>(*this); }
};

/// Early reflections feeding a late network, as the hall and the room mix them.
struct EarlyLateMix {
    float dry = 0.0f;
    float early = 0.0f;
    float late = 0.0f;
    float send = 0.2f;

    /// `feedL`/`feedR` go into the reverbs; the dry part is taken from `inL`/`inR`. n ≤ kChunk;
    /// the outputs may be the inputs.
    void render(EarlyReflections& reflections, LateNetwork& network, const float* inL, const float* inR,
                const float* feedL, const float* feedR, float* outL, float* outR, unsigned n) {
        reverb::ChunkBuffer earlyL, earlyR, lateL, lateR;
        float* el = earlyL.data();
        float* er = earlyR.data();
        float* ll = lateL.data();
        float* lr = lateR.data();
        reflections.process(feedL, feedR, el, er, n);
        for (unsigned s = 0; s < n; ++s) {
            ll[s] = el[s] * send + feedL[s];
            lr[s] = er[s] * send + feedR[s];
        }
        network.process(ll, lr, ll, lr, n);
        for (unsigned s = 0; s < n; ++s) {
            outL[s] = inL[s] * dry;
            outR[s] = inR[s] * dry;
        }
        if (early > 0.0f) {
            for (unsigned s = 0; s < n; ++s) {
                outL[s] += el[s] * early;
                outR[s] += er[s] * early;
            }
        }
        if (late > 0.0f) {
            for (unsigned s = 0; s < n; ++s) {
                outL[s] += ll[s] * late;
                outR[s] += lr[s] * late;
            }
        }
    }
};

}  // namespace reverb

namespace hall {

/// Early reflections feeding a modulated late network.
class HallDSP : public reverb::PresetKind<HallDSP, 18, 18> {
public:
    static const std::array<Preset, 2> kPresets;

    explicit HallDSP(double sampleRate);
    void reset() override;

private:
    friend class reverb::PresetKind<HallDSP, 18, 18>;
    void applyRate();
    void apply(size_t index, float value);
    void render(const float* inL, const float* inR, float* outL, float* outR, unsigned n);

    reverb::EarlyReflections early_;
    reverb::LateNetwork late_;
    reverb::EarlyLateMix mix_;
};

}  // namespace hall

namespace plate {

/// Comb-network tank; its damping is a pair of low-passes on the tank's output.
class NRev : public reverb::CombTank {
public:
    NRev();
};

/// A denser comb-network tank.
class NRevB : public reverb::CombTank {
public:
    NRevB();
};

/// One of three tanks behind an input band filter.
class PlateDSP : public reverb::PresetKind<PlateDSP, 9, 10> {
public:
    static const std::array<Preset, 2> kPresets;

    explicit PlateDSP(double sampleRate);
    void reset() override;
    /// 0 NRev, 1 NRevB, 2 the plate tank.
    int currentTank() const { return tank_; }
    const reverb::PlateTank& plateTank() const { return strev_; }

private:
    friend class reverb::PresetKind<PlateDSP, 9, 10>;
    void applyRate();
    void apply(size_t index, float value);
    void render(const float* inL, const float* inR, float* outL, float* outR, unsigned n);

    NRev nrev_;
    NRevB nrevb_;
    reverb::PlateTank strev_;
    int tank_ = 1;
    float dry_ = 0.0f, wet_ = 1.0f;
    reverb::OnePoleHighPass hpfL_, hpfR_;
    reverb::OnePoleLowPass lpfL_, lpfR_;
};

}  // namespace plate

namespace room {

/// An input band filter, early reflections and a room-sized late network.
class RoomDSP : public reverb::PresetKind<RoomDSP, 17, 18> {
public:
    static const std::array<Preset, 2> kPresets;

    explicit RoomDSP(double sampleRate);
    void reset() override;

private:
    friend class reverb::PresetKind<RoomDSP, 17, 18>;
    void applyRate();
    void apply(size_t index, float value);
    void applyBassBoost();
    void render(const float* inL, const float* inR, float* outL, float* outR, unsigned n);

    reverb::EarlyReflections early_;
    reverb::LateNetwork late_;
    reverb::EarlyLateMix mix_;
    reverb::OnePoleHighPass hpfL_, hpfR_;
    reverb::OnePoleLowPass lpfL_, lpfR_;
};

}  // namespace room

/// The reverb of preset 0..5 (hall, plate, room, two variants each) at `rate` with its variant
/// loaded; null for any other number.
std::unique_ptr<AbstractDSP> MakePresetReverb(int preset, double rate);
/// setSampleRate of whichever kind `reverb` is.
void SetPresetReverbRate(AbstractDSP& reverb, double rate);

namespace reverb {

/// How long preset `preset` (0..5, numbered as the preset reverb node numbers them) keeps sounding
/// after its input ends: its pre-delay plus its decay time to -60 dB, in seconds; 0 for any other
/// number.
double PresetTailSeconds(int preset);

}  // namespace reverb
}  // namespace audio
