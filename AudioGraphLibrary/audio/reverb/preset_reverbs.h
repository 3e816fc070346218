#pragma once
// The three preset reverb kinds, each with its numbered parameters and two named presets.
#include <array>
#include <memory>

#include "audio/reverb/abstract_dsp.h"
#include "audio/reverb/reverb_units.h"

namespace audio {

namespace hall {

/// Early reflections feeding a modulated late network.
class HallDSP : public AbstractDSP {
public:
    static constexpr unsigned kParameters = 18;
    struct Preset {
        const char* name;
        std::array<float, kParameters> values;
    };
    static const std::array<Preset, 2> kPresets;

    explicit HallDSP(double sampleRate);
    void setParameter(unsigned index, float value) override { params_.setTarget(index, value); }
    void process(const float* inL, const float* inR, float* outL, float* outR, unsigned count) override;
    void reset() override;
    void setSampleRate(double rate);
    void loadPreset(int variant);
    float currentValue(unsigned index) const { return params_.current(index); }

private:
    void applyRate();
    void apply(size_t index, float value);

    reverb::ParameterSet<kParameters> params_;
    std::atomic<double> pendingRate_;
    double rate_ = 0.0;
    reverb::EarlyReflections early_;
    reverb::LateNetwork late_;
    float dry_ = 0.0f, earlyLevel_ = 0.0f, lateLevel_ = 0.0f, send_ = 0.2f;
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
class PlateDSP : public AbstractDSP {
public:
    static constexpr unsigned kParameters = 9;
    struct Preset {
        const char* name;
        std::array<float, kParameters + 1> values;  // one spare value
    };
    static const std::array<Preset, 2> kPresets;

    explicit PlateDSP(double sampleRate);
    void setParameter(unsigned index, float value) override { params_.setTarget(index, value); }
    void process(const float* inL, const float* inR, float* outL, float* outR, unsigned count) override;
    void reset() override;
    void setSampleRate(double rate);
    void loadPreset(int variant);
    float currentValue(unsigned index) const { return params_.current(index); }
    /// 0 NRev, 1 NRevB, 2 the plate tank.
    int currentTank() const { return tank_; }
    const reverb::PlateTank& plateTank() const { return strev_; }

private:
    void applyRate();
    void apply(size_t index, float value);

    reverb::ParameterSet<kParameters> params_;
    std::atomic<double> pendingRate_;
    double rate_ = 0.0;
    NRev nrev_;
    NRevB nrevb_;
    reverb::PlateTank strev_;
    int tank_ = 1;
    float dry_ = 0.0f, wet_ = 1.0f;
    reverb::OnePoleHighPass hpfL_, hpfR_;
    reverb::OnePoleLowPass lpfL_, lpfR_;
    std::array<float, reverb::kChunk> filteredL_{}, filteredR_{}, wetL_{}, wetR_{};
};

}  // namespace plate

namespace room {

/// An input band filter, early reflections and a room-sized late network.
class RoomDSP : public AbstractDSP {
public:
    static constexpr unsigned kParameters = 17;
    struct Preset {
        const char* name;
        std::array<float, kParameters + 1> values;  // one spare value
    };
    static const std::array<Preset, 2> kPresets;

    explicit RoomDSP(double sampleRate);
    void setParameter(unsigned index, float value) override { params_.setTarget(index, value); }
    void process(const float* inL, const float* inR, float* outL, float* outR, unsigned count) override;
    void reset() override;
    void setSampleRate(double rate);
    void loadPreset(int variant);
    float currentValue(unsigned index) const { return params_.current(index); }

private:
    void applyRate();
    void apply(size_t index, float value);
    void applyBassBoost();

    reverb::ParameterSet<kParameters> params_;
    std::atomic<double> pendingRate_;
    double rate_ = 0.0;
    reverb::EarlyReflections early_;
    reverb::LateNetwork late_;
    float dry_ = 0.0f, earlyLevel_ = 0.0f, lateLevel_ = 0.0f, send_ = 0.2f;
    reverb::OnePoleHighPass hpfL_, hpfR_;
    reverb::OnePoleLowPass lpfL_, lpfR_;
};

}  // namespace room
}  // namespace audio
