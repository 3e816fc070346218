#pragma once
// Signal pieces of the sung voice: an envelope held as linear prediction coefficients, its log power
// spectrum, the refit of a spectrum to coefficients, an all-pole lattice filter and a 2x upsampler.
// Plain values and functions; any thread.
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace zerlin::synthesis_standin::dsp {

inline constexpr int kOrder = 22;
inline constexpr int kFftSize = 512;
inline constexpr int kBins = kFftSize / 2 + 1;

using Coefficients = std::array<float, kOrder>;   // a1..ap of A(z) = 1 + sum a_i z^-i
using LogSpectrum = std::array<float, kBins>;     // natural log of power, bin k at k * rate / kFftSize
using PowerSpectrum = std::array<double, kBins>;

/// Levinson-Durbin on autocorrelation r[0..kOrder]; gives A(z) and its reflection coefficients.
/// False when r[0] is not positive; the outputs are then a flat, silent filter.
bool Levinson(const double* r, Coefficients& a, Coefficients* reflection, double* error);

/// log(error / |A(e^jw)|^2) on the bins.
void LogPowerOf(const Coefficients& a, double error, LogSpectrum& out);

/// The frequency that splits a spectrum's power for its balance, and the balance of a power spectrum
/// on the bins: the natural log of the power above over the power below. NaN when it holds nothing.
/// FitWarped gives its response (after the de-emphasis) the balance asked for.
inline constexpr double kBalanceHz = 3000.0;
double BalanceOf(const PowerSpectrum& power);

/// The spectrum with every frequency f moved to f * warp (warp > 1 raises the formants) and given the
/// balance `balance` (its own when NaN), then fitted with an all-pole model: its reflection
/// coefficients, and its power response after the de-emphasis 1 / (1 - kEmphasis z^-1). False (a
/// silent filter) when the spectrum holds nothing.
bool FitWarped(const LogSpectrum& spectrum, double warp, double balance, Coefficients& reflection, PowerSpectrum& response);
/// Output power of white noise of unit power through the response (above 60 Hz, where the voice is).
double NoisePower(const PowerSpectrum& response, int rate);
/// Output power of the harmonics of f0 below `highest` Hz, together of unit power, through the response:
/// of those below kBalanceHz and of those above it.
struct HarmonicPowers {
    double low = 0;
    double high = 0;
};
HarmonicPowers HarmonicPower(const PowerSpectrum& response, int rate, double f0, double highest);
/// How many of the harmonics of f0 lie below kBalanceHz.
inline int HarmonicsBelowBalance(double f0) { return std::max(0, static_cast<int>(std::ceil(kBalanceHz / f0)) - 1); }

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
/// samples interpolated, no delay (in is zero past its end). Writes the output samples `first` up to
/// `last` to out[first …].
void Upsample2(const std::vector<double>& in, int64_t first, int64_t last, float* out);

}  // namespace zerlin::synthesis_standin::dsp
