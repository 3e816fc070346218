/*
 * Turns a log power spectrum into an all-pole filter, measures how much power that filter lets
 * through, and doubles a signal's sample rate. The main path warps the spectrum, corrects its
 * level around 3 kHz, takes it to an autocorrelation by inverse FFT and solves that for reflection
 * coefficients and a power response, which the noise and harmonic measures can then read. Shared
 * state is limited to lookup tables built on first use and only read afterwards, so calls on
 * separate data may run in parallel. The split and the lag window assume spectra taken at 22050
 * Hz.
 */
#include "synthesis_standin/voice_dsp.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace zerlin::synthesis_standin::dsp {

namespace {

// Widens every resonance by about this much: the analysed voice's sharp formants would otherwise ring
// between the sung pulses.
constexpr double kLagWindowHz = 90.0;
// The balance is set with a gain that rises over 1 kHz around the split, not in a step.
constexpr int kBalanceRampBins = static_cast<int>(1000.0 / 22050 * kFftSize);

// Adding 0.5 before the cast rounds to the nearest bin: 3000 / 22050 * 512 = 69.66 gives bin 70.
// Bin 70 itself counts as above the split.
constexpr int BalanceBin() { return static_cast<int>(kBalanceHz / 22050 * kFftSize + 0.5); }

// Half a circle of twiddles is enough, because a butterfly's index k * step stays below kFftSize /
// 2.
struct FftTables {
    std::vector<std::complex<double>> twiddle;
    std::vector<int> reversed;
    FftTables() : twiddle(kFftSize / 2), reversed(kFftSize) {
        for (int i = 0; i < kFftSize / 2; ++i) {
            twiddle[static_cast<size_t>(i)] = std::polar(1.0, -2.0 * std::numbers::pi * i / kFftSize);
        }
        int bits = 0;
        while ((1 << bits) < kFftSize) ++bits;
        for (int i = 0; i < kFftSize; ++i) {
            int r = 0;
            // Mirrors the index bits; with 9 bits, index 1 becomes 256 and 3 becomes 384.
            for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
            reversed[static_cast<size_t>(i)] = r;
        }
    }
};

const FftTables& Tables() {
    // Never destroyed: the syllable warm-up thread may still run while statics are torn down at exit.
    static const FftTables& tables = *new FftTables;
    return tables;
}

// The de-emphasis filter's power gain on each bin.
const std::array<double, kBins>& DeemphasisPower() {
    static const std::array<double, kBins> power = [] {
        std::array<double, kBins> p{};
        for (int k = 0; k < kBins; ++k) {
            const double w = std::numbers::pi * k / (kBins - 1);
            // This is 1 / |1 - kEmphasis e^-jw|^2 written out: 100 at 0 Hz, falling to about 0.28
            // at the top bin.
            p[static_cast<size_t>(k)] = 1.0 / (1.0 + kEmphasis * kEmphasis - 2.0 * kEmphasis * std::cos(w));
        }
        return p;
    }();
    return power;
}

}  // namespace

// Reorders the input by reversed index, then merges blocks of 2, 4, 8 and so on up to kFftSize.
// `data` must hold at least kFftSize values. The inverse differs only in conjugated twiddles, so
// the caller divides by kFftSize.
void Fft(std::vector<std::complex<double>>& data, bool inverse) {
    const FftTables& t = Tables();
    for (int i = 0; i < kFftSize; ++i) {
        const int j = t.reversed[static_cast<size_t>(i)];
        // Swapping only when j > i handles each pair once; a second swap would undo the first.
        if (j > i) std::swap(data[static_cast<size_t>(i)], data[static_cast<size_t>(j)]);
    }
    for (int len = 2; len <= kFftSize; len <<= 1) {
        const int step = kFftSize / len;
        for (int start = 0; start < kFftSize; start += len) {
            for (int k = 0; k < len / 2; ++k) {
                // One table serves every block length: for len 8 the step is 64, so k = 1 reads
                // the twiddle for an eighth of a turn.
                std::complex<double> w = t.twiddle[static_cast<size_t>(k * step)];
                if (inverse) w = std::conj(w);
                auto& a = data[static_cast<size_t>(start + k)];
                auto& b = data[static_cast<size_t>(start + k + len / 2)];
                const std::complex<double> v = b * w;
                b = a - v;
                a += v;
            }
        }
    }
}

// Raises the predictor order by one per pass, each time choosing the k that cancels the remaining
// correlation at lag m. With r = 1, 0.5, 0.25 the first k is -0.5 and leaves error 0.75, and the
// second is 0. `reflection` may be null, `error` may not.
bool Levinson(const double* r, Coefficients& a, Coefficients* reflection, double* error) {
    a.fill(0.0F);
    if (reflection != nullptr) reflection->fill(0.0F);
    // Written as a negation so that NaN is refused too.
    if (!(r[0] > 0)) {
        *error = 0;
        return false;
    }
    std::array<double, kOrder + 1> c{};
    std::array<double, kOrder + 1> prev{};
    c[0] = 1;
    double e = r[0];
    for (int m = 1; m <= kOrder; ++m) {
        double acc = r[m];
        for (int i = 1; i < m; ++i) acc += c[static_cast<size_t>(i)] * r[m - i];
        double k = -acc / e;
        // Rounding may push a near-singular step to the edge; keep the filter stable.
        k = std::clamp(k, -0.9999, 0.9999);
        // The update pairs entry i with entry m - i of the previous order, so it needs a copy that
        // is not yet overwritten.
        prev = c;
        for (int i = 1; i < m; ++i) c[static_cast<size_t>(i)] = prev[static_cast<size_t>(i)] + k * prev[static_cast<size_t>(m - i)];
        c[static_cast<size_t>(m)] = k;
        // The clamp on k keeps this factor above zero, so the next division by e stays defined.
        e *= (1 - k * k);
        if (reflection != nullptr) (*reflection)[static_cast<size_t>(m - 1)] = static_cast<float>(k);
    }
    for (int i = 1; i <= kOrder; ++i) a[static_cast<size_t>(i - 1)] = static_cast<float>(c[static_cast<size_t>(i)]);
    *error = e;
    return true;
}

void LogPowerOf(const Coefficients& a, double error, LogSpectrum& out) {
    std::vector<std::complex<double>> x(kFftSize);
    // The implied leading 1 of A(z) goes first, which shifts the coefficients by one place.
    x[0] = 1;
    for (int i = 0; i < kOrder; ++i) x[static_cast<size_t>(i + 1)] = a[static_cast<size_t>(i)];
    Fft(x, false);
    const double log_error = std::log(std::max(error, 1e-30));
    for (int k = 0; k < kBins; ++k) {
        out[static_cast<size_t>(k)] = static_cast<float>(log_error - std::log(std::max(std::norm(x[static_cast<size_t>(k)]), 1e-30)));
    }
}

double BalanceOf(const PowerSpectrum& power) {
    double high = 0, low = 0;
    for (int k = 0; k < kBins; ++k) (k >= BalanceBin() ? high : low) += power[static_cast<size_t>(k)];
    // Both sides must hold power, or the ratio would be zero, infinite or undefined; FitWarped
    // reads NaN as leaving the balance alone.
    return high > 0 && low > 0 ? std::log(high / low) : std::numeric_limits<double>::quiet_NaN();
}

bool FitWarped(const LogSpectrum& spectrum, double warp, double balance, Coefficients& reflection, PowerSpectrum& response) {
    std::vector<std::complex<double>> x(kFftSize);
    const double peak = *std::max_element(spectrum.begin(), spectrum.end());
    double high = 0, low = 0;
    for (int k = 0; k < kBins; ++k) {
        // Reads backwards from the output bin: with warp 1.25, bin 100 takes its value from bin
        // 80. A warp below 1 runs past the top, where the last bin is repeated. `warp` must be
        // above zero.
        const double source = std::min(k / warp, static_cast<double>(kBins - 1));
        const int i = static_cast<int>(source);
        const int j = std::min(i + 1, kBins - 1);
        const double t = source - i;
        const double value = (1 - t) * spectrum[static_cast<size_t>(i)] + t * spectrum[static_cast<size_t>(j)];
        // Relative to the peak so the exponent stays in range; loudness is set apart from the shape.
        const double power = std::exp(value - peak);
        x[static_cast<size_t>(k)] = power;
        (k >= BalanceBin() ? high : low) += power * DeemphasisPower()[static_cast<size_t>(k)];
    }
    // The balance is the speech's own: the envelope's fit misjudges it for steep vowels, and the warp
    // moves power from below the split to above it (a brighter vowel would hide the consonants).
    if (std::isfinite(balance) && high > 0 && low > 0) {
        const double log_gain = balance - std::log(high / low);
        const double gain = std::exp(log_gain);
        // The ramp runs from bin 59 to 81; bin 70 gets half of the log gain and bins from 82 up
        // get all of it.
        for (int k = BalanceBin() - kBalanceRampBins / 2; k < kBins; ++k) {
            const double ramp = (k - BalanceBin()) / static_cast<double>(kBalanceRampBins) + 0.5;
            x[static_cast<size_t>(k)] *= ramp >= 1 ? gain : std::exp(log_gain * (0.5 - 0.5 * std::cos(std::numbers::pi * ramp)));
        }
    }
    // The upper half must mirror the lower for the inverse transform to be a real autocorrelation.
    // Bins 0 and kBins - 1 have no twin and stay single.
    for (int k = 1; k < kBins - 1; ++k) x[static_cast<size_t>(kFftSize - k)] = x[static_cast<size_t>(k)];
    Fft(x, true);
    std::array<double, kOrder + 1> r{};
    for (int i = 0; i <= kOrder; ++i) {
        // The lag window also keeps harmonics of the analysed voice from being fitted as formants.
        const double lag = 2 * std::numbers::pi * kLagWindowHz * i / 22050.0;
        r[static_cast<size_t>(i)] = x[static_cast<size_t>(i)].real() / kFftSize * std::exp(-0.5 * lag * lag);
    }
    // Adds a faint white floor, 40 dB below the total power, which keeps the recursion away from a
    // singular case.
    r[0] *= 1.0001;
    Coefficients a;
    double error = 0;
    if (!Levinson(r.data(), a, &reflection, &error)) {
        response.fill(0.0);
        return false;
    }
    LogSpectrum model;
    // An error of 1 leaves the model's own gain out, so the response matches a lattice run on the
    // reflection coefficients alone, followed by the de-emphasis.
    LogPowerOf(a, 1.0, model);
    const auto& deemphasis = DeemphasisPower();
    for (int k = 0; k < kBins; ++k) {
        response[static_cast<size_t>(k)] = std::exp(model[static_cast<size_t>(k)]) * deemphasis[static_cast<size_t>(k)];
    }
    return true;
}

// Averages the response over frequency. At 22050 Hz bins 0 and 1 are skipped but the divisor stays
// 256, so a flat response of 1 gives 255 / 256.
double NoisePower(const PowerSpectrum& response, int rate) {
    double sum = 0;
    int counted = 0;
    for (int k = 0; k < kBins; ++k) {
        if (k * static_cast<double>(rate) / kFftSize < 60.0) continue;
        sum += response[static_cast<size_t>(k)];
        ++counted;
    }
    // Bins below 60 Hz count as silent: the excitation carries almost nothing there.
    return counted > 0 ? sum / (kBins - 1) : 0.0;
}

HarmonicPowers HarmonicPower(const PowerSpectrum& response, int rate, double f0, double highest) {
    if (!(f0 > 0)) return {};
    const double bins_per_hz = kFftSize / static_cast<double>(rate);
    // At least one harmonic is counted even when f0 exceeds `highest`, so the division below is
    // never by zero.
    const int count = std::max(1, static_cast<int>(highest / f0));
    const int below = HarmonicsBelowBalance(f0);
    HarmonicPowers sum;
    for (int h = 1; h <= count; ++h) {
        const double at = std::min(h * f0 * bins_per_hz, static_cast<double>(kBins - 1));
        const int i = static_cast<int>(at);
        const int j = std::min(i + 1, kBins - 1);
        (h <= below ? sum.low : sum.high) +=
            response[static_cast<size_t>(i)] + (at - i) * (response[static_cast<size_t>(j)] - response[static_cast<size_t>(i)]);
    }
    // Each harmonic carries 1 / count of the unit power. For f0 200 and highest 4000 there are 20,
    // 14 of them below 3000 Hz, so a flat response of 1 gives 0.7 and 0.3.
    return {sum.low / count, sum.high / count};
}

// `first` and `last` are absolute output positions, so a long signal can be done in pieces. An odd
// output o reads the input up to o / 2 + 16; samples not yet in `in` count as zero and change the
// result.
void Upsample2(const std::vector<double>& in, int64_t first, int64_t last, float* out) {
    constexpr int kHalf = 16;   // taps on each side of an odd output
    static const std::array<double, kHalf> taps = [] {
        std::array<double, kHalf> t{};
        double sum = 0;
        for (int i = 0; i < kHalf; ++i) {
            const double d = i + 0.5;   // distance from the odd output in input samples
            const double sinc = std::sin(std::numbers::pi * d) / (std::numbers::pi * d);
            const double x = d / (kHalf + 0.5);
            const double window = 0.42 + 0.5 * std::cos(std::numbers::pi * x) + 0.08 * std::cos(2 * std::numbers::pi * x);
            t[static_cast<size_t>(i)] = sinc * window;
            // Counted twice because each tap is used on both sides of the output.
            sum += 2 * t[static_cast<size_t>(i)];
        }
        for (double& v : t) v /= sum;   // unity gain at 0 Hz
        return t;
    }();
    const auto n = static_cast<int64_t>(in.size());
    auto at = [&](int64_t i) { return i >= 0 && i < n ? in[static_cast<size_t>(i)] : 0.0; };
    for (int64_t o = first; o < last; ++o) {
        const int64_t i = o / 2;
        double v = 0;
        if (o % 2 == 0) {
            v = at(i);
        } else {
            // Output 7 lies between inputs 3 and 4, which share the first tap; later taps move
            // outwards in pairs.
            for (int k = 0; k < kHalf; ++k) v += taps[static_cast<size_t>(k)] * (at(i - k) + at(i + 1 + k));
        }
        out[o] = static_cast<float>(v);
    }
}

}  // namespace zerlin::synthesis_standin::dsp
