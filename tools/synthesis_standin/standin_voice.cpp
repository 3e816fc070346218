/*
 * Synthesises a vowel-like hum by summing sine harmonics of the pitch curve and passing the sum
 * through three resonators in series. Each frame sets a pitch and a target amplitude; the sample
 * loop moves towards that target in small steps. Phase, amplitude, last pitch and filter memories
 * carry over from frame to frame, so frame borders leave no clicks. A stop request discards
 * everything made so far.
 */
#include "synthesis_standin/standin_voice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "synthesis_standin/synthesis_answers.h"

namespace zerlin::synthesis_standin {

namespace {

constexpr int kHarmonics = 8;
constexpr double kRampSeconds = 0.01;
// Scales the loudest vowel at energy 1 to about full scale.
constexpr double kOutputGain = 0.12;
constexpr int64_t kHumFramesBetweenStopChecks = 20;

// Two-pole resonator with unity gain at 0 Hz, so a cascade keeps the fundamental and lifts the
// harmonics near each resonance.
class Resonator {
public:
    Resonator(double frequency, double bandwidth, int sample_rate) {
        const double t = 1.0 / sample_rate;
        c_ = -std::exp(-2.0 * std::numbers::pi * bandwidth * t);
        b_ = 2.0 * std::exp(-std::numbers::pi * bandwidth * t) * std::cos(2.0 * std::numbers::pi * frequency * t);
        // With a = 1 - b - c, a constant input settles at the same value in the output, which is
        // the unity gain at 0 Hz.
        a_ = 1.0 - b_ - c_;
    }
    double Process(double x) {
        const double y = a_ * x + b_ * y1_ + c_ * y2_;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    double a_ = 1, b_ = 0, c_ = 0;
    double y1_ = 0, y2_ = 0;
};

}  // namespace

std::vector<float> SingingVoice(const std::vector<float>& f0, const std::vector<float>& energy, int sample_rate,
                                const StopCheck& stop) {
    const auto frames = static_cast<int64_t>(f0.size());
    std::vector<float> out;
    if (sample_rate <= 0) {
        return out;
    }
    out.reserve(static_cast<size_t>(synthesis_answers::WaveSamplesBefore(frames, sample_rate)));
    std::array<Resonator, 3> formants = {Resonator(700, 90, sample_rate), Resonator(1200, 110, sample_rate),
                                         Resonator(2600, 160, sample_rate)};
    // The largest amplitude change per sample: at 24000 Hz it is 1/240, so going from 0 to 1 takes
    // 240 samples.
    const double step = 1.0 / (kRampSeconds * sample_rate);
    const double nyquist = sample_rate / 2.0;
    double phase = 0;        // of the fundamental, in cycles
    double amplitude = 0;    // follows the frame's target within the ramp time
    double pitch = 0;        // the last voiced f0, kept while the voice fades out
    for (int64_t frame = 0; frame < frames; ++frame) {
        const auto k = static_cast<size_t>(frame);
        if (frame % kHumFramesBetweenStopChecks == 0 && stop && stop()) return {};
        const double frame_f0 = f0[k];
        // Energy missing at the end of a shorter curve counts as 0, as does a negative value.
        const double frame_energy = k < energy.size() ? std::max(0.0f, energy[k]) : 0.0;
        const bool voiced = frame_f0 > 0;
        if (voiced) {
            pitch = frame_f0;
        }
        const double target = voiced ? frame_energy : 0.0;
        // Differences of rounded totals keep fractions from adding up: at 44100 Hz a frame is
        // 220.5 samples, so frames get 220 or 221.
        const int64_t count = synthesis_answers::WaveSamplesBefore(frame + 1, sample_rate) -
                              synthesis_answers::WaveSamplesBefore(frame, sample_rate);
        for (int64_t n = 0; n < count; ++n) {
            amplitude += std::clamp(target - amplitude, -step, step);
            double source = 0;
            if (pitch > 0 && amplitude > 0) {
                // Harmonics at or above half the sample rate would alias, so a 3000 Hz pitch at
                // 24000 Hz keeps only three.
                for (int h = 1; h <= kHarmonics && h * pitch < nyquist; ++h) {
                    source += std::sin(2.0 * std::numbers::pi * h * phase) / h;
                }
                phase += pitch / sample_rate;
                phase -= std::floor(phase);
            }
            double voice = source * amplitude;
            // The resonators also run on zero input, so their ringing dies away naturally after
            // the voice stops.
            for (Resonator& formant : formants) {
                voice = formant.Process(voice);
            }
            out.push_back(static_cast<float>(std::clamp(voice * kOutputGain, -1.0, 1.0)));
        }
    }
    return out;
}

}  // namespace zerlin::synthesis_standin
