#pragma once
// Signal pieces of the sung voice: an envelope held as linear prediction coefficients, its log power
// spectrum, the refit of a spectrum to coefficients, an all-pole lattice filter and a 2x upsampler.
// Plain values and functions; any thread.
#include <array>
#include <complex>
#include <cstdint>
#include <vector>

namespace zerlin::synthesis_standin::dsp {

inline constexpr int kOrder = 22;
inline constexpr int kFftSize = 512;
inline constexpr int kBins = kFftSize / 2 + 1;

using Coefficients = std::array<float, kOrder>;   // a1..ap of A(z) = 1 + sum a_i z^-i
using LogSpectrum = std::array<float, kBins>;     // natural log of power, bin k at k * rate / kFftSize

/// Levinson-Durbin on autocorrelation r[0..kOrder]; gives A(z) and its reflection coefficients.
/// False when r[0] is not positive; the outputs are then a flat, silent filter.
bool Levinson(const double* r, Coefficients& a, Coefficients* reflection, double* error);

/// log(error / |A(e^jw)|^2) on the bins.
void LogPowerOf(const Coefficients& a, double error, LogSpectrum& out);

using PowerSpectrum = std::array<double, kBins>;

/// The spectrum with every frequency f moved to f * warp (warp > 1 raises the formants), then fitted
/// with an all-pole model: its reflection coefficients, and its power response after the de-emphasis
/// 1 / (1 - kEmphasis z^-1). False (a silent filter) when the spectrum holds nothing.
bool FitWarped(const LogSpectrum& spectrum, double warp, Coefficients& reflection, PowerSpectrum& response);
/// Output power of white noise of unit power through the response (above 60 Hz, where the voice is).
double NoisePower(const PowerSpectrum& response, int rate);
/// Output power of the harmonics of f0 below `highest` Hz, together of unit power, through the response.
double HarmonicPower(const PowerSpectrum& response, int rate, double f0, double highest);

inline constexpr double kEmphasis = 0.9;

/// All-pole lattice filter 1/A(z) from reflection coefficients that may change every sample.
class Lattice {
public:
    double Process(double x, const Coefficients& k) {
        double f = x;
        for (int m = kOrder; m >= 1; --m) {
            f -= k[static_cast<size_t>(m - 1)] * b_[static_cast<size_t>(m - 1)];
            b_[static_cast<size_t>(m)] = k[static_cast<size_t>(m - 1)] * f + b_[static_cast<size_t>(m - 1)];
        }
        b_[0] = f;
        return f;
    }

private:
    std::array<double, kOrder + 1> b_{};
};

/// In-place radix-2 FFT of kFftSize points; inverse = true computes the unscaled inverse.
void Fft(std::vector<std::complex<double>>& data, bool inverse);

/// Doubles the rate with a half-band windowed-sinc interpolator: out[2n] = in[n] exactly, the odd
/// samples interpolated, no delay. `out_count` samples are written (in is zero past its end).
std::vector<float> Upsample2(const std::vector<double>& in, int64_t out_count);

}  // namespace zerlin::synthesis_standin::dsp
