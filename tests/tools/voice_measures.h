#pragma once
// Measures of sung audio for the stand-in's tests: loudness, pitch, formants and band energy of a
// stretch of mono samples. They build optimised in a library of their own: in the unoptimised test
// bodies their transforms took most of the stand-in tests' time.
#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

namespace voice_measures {

std::vector<double> Slice(const std::vector<double>& x, int rate, double from_s, double to_s);

double Rms(const std::vector<double>& x);

/// In-place radix-2 FFT; a.size() is a power of two. `inverse` transforms back without the 1/n.
void Fft(std::vector<std::complex<double>>& a, bool inverse = false);

size_t PowerOfTwoFrom(size_t n);

/// Fundamental by normalised cross-correlation (60–1200 Hz): of the correlation's peaks, each refined
/// between lags by a parabola, the shortest lag within 5 % of the strongest (a period's multiples
/// correlate as well as the period itself). 0 when nothing is periodic.
/// The products summed per lag come from one autocorrelation by FFT, the energies of the two
/// overlapping stretches from running sums: the same correlation as summing each lag in a loop,
/// which took seconds per second of audio in the unoptimised test programs.
double Fundamental(const std::vector<double>& x, int rate);

double Cents(double f, double reference);

/// Power in [low, high) Hz over the stretch (DFT of a Hann-windowed copy), per sample.
/// The windowed copy and the n roots of unity are made once: a sine and a cosine per sample and
/// bin took most of a minute per comparison unoptimised.
double BandPower(const std::vector<double>& x, int rate, double low, double high);

/// The power spectrum of the Hann-windowed stretch padded with zeros to a power of two: bins
/// 0..size/2 (bin k at k * rate / size Hz), each scaled so that summing a band's bins gives that
/// band's power per sample as BandPower measures it (the padded transform has size / n bins for
/// each of the stretch's own).
std::vector<double> PaddedPowerSpectrum(const std::vector<double>& x);

/// Power in [low, high) Hz from a spectrum PaddedPowerSpectrum made of a stretch at `rate`.
double BandOf(const std::vector<double>& power, int rate, double low, double high);

/// Power in [low, high) Hz over the stretch like BandPower, from a radix-2 FFT of the Hann-windowed
/// stretch padded with zeros: for the tests that measure many stretches.
double BandPowerFft(const std::vector<double>& x, int rate, double low, double high);

/// The first two formants (Hz) of a voiced stretch: peaks of an order-12 all-pole envelope of the
/// stretch filtered and taken down to 11025 Hz.
std::pair<double, double> Formants(const std::vector<double>& x, int rate);

}  // namespace voice_measures
