/*
 * These functions measure a stretch of mono samples held as doubles, and they keep no state
 * between calls. Pitch comes from an autocorrelation made by transforming the samples forward and
 * back; band power comes either from a direct DFT of the exact length or from a zero-padded FFT.
 * In the padded route the spectrum and the band sum are separate steps, so one spectrum can serve
 * several bands as long as the same rate goes with it. Formants take a path of their own: low-pass
 * and decimate, fit an all-pole model, then search its envelope for peaks.
 */
#include "tools/voice_measures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace voice_measures {

std::vector<double> Slice(const std::vector<double>& x, int rate, double from_s, double to_s) {
    // Clamping comes before the cast because converting a negative double to size_t is undefined.
    // The cast cuts fractions off: 0.25 s at 8000 Hz is sample 2000.
    const auto a = static_cast<size_t>(std::clamp(from_s * rate, 0.0, static_cast<double>(x.size())));
    const auto b = static_cast<size_t>(std::clamp(to_s * rate, 0.0, static_cast<double>(x.size())));
    // A range whose end lies before its start becomes an empty slice instead of an invalid
    // iterator pair.
    return {x.begin() + static_cast<std::ptrdiff_t>(a), x.begin() + static_cast<std::ptrdiff_t>(std::max(a, b))};
}

double Rms(const std::vector<double>& x) {
    double sum = 0;
    for (double v : x) sum += v * v;
    return x.empty() ? 0 : std::sqrt(sum / static_cast<double>(x.size()));
}

void Fft(std::vector<std::complex<double>>& a, bool inverse) {
    const size_t size = a.size();
    // Reorders the input by bit reversal: j is i with its bits mirrored, counted up by carrying
    // from the top bit downwards. For size 8, i = 1, 2, 3 gives j = 4, 2, 6. Swapping only when i
    // < j keeps a pair from being swapped back.
    for (size_t i = 1, j = 0; i < size; ++i) {
        size_t bit = size >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    std::complex<double>* p = a.data();
    for (size_t length = 2; length <= size; length *= 2) {
        const std::complex<double> step =
            std::polar(1.0, (inverse ? 2 : -2) * std::numbers::pi / static_cast<double>(length));
        for (size_t start = 0; start < size; start += length) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> v = p[start + k + length / 2] * w;
                // The difference has to be written first, since the next line overwrites p[start +
                // k], which it still needs.
                p[start + k + length / 2] = p[start + k] - v;
                p[start + k] += v;
                w *= step;
            }
        }
    }
}

size_t PowerOfTwoFrom(size_t n) {
    size_t size = 1;
    while (size < n) size *= 2;
    return size;
}

double Fundamental(const std::vector<double>& x, int rate) {
    const int min_lag = rate / 1200;
    // At 48000 Hz the lags run from 40 to 800. The cap at half the length keeps at least half the
    // stretch overlapping at each lag searched.
    const int max_lag = std::min(rate / 60, static_cast<int>(x.size()) / 2);
    if (max_lag <= min_lag + 1) return 0;
    const size_t n = x.size();
    // Padding to at least twice the length keeps the circular correlation from wrapping the end of
    // the stretch onto its start.
    std::vector<std::complex<double>> spectrum(PowerOfTwoFrom(2 * n));
    for (size_t i = 0; i < n; ++i) spectrum[i] = x[i];
    Fft(spectrum);
    // The inverse transform of the power spectrum is the autocorrelation, so after the next call
    // spectrum[l] holds the sum of x[i] * x[i + l], still multiplied by the transform size.
    for (auto& bin : spectrum) bin = std::norm(bin);
    Fft(spectrum, true);
    // before[k]: energy of x[0..k); the stretch x[0..n-lag) meets x[lag..n).
    std::vector<double> before(n + 1, 0.0);
    for (size_t i = 0; i < n; ++i) before[i + 1] = before[i] + x[i] * x[i];
    const double scale = 1.0 / static_cast<double>(spectrum.size());
    const auto nccf = [&](int lag) {
        const auto l = static_cast<size_t>(lag);
        const double xy = spectrum[l].real() * scale;
        const double xx = before[n - l];
        const double yy = before[n] - before[l];
        return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
    };
    // One extra lag is filled at either end so that the peak test can read both neighbours.
    std::vector<double> c(static_cast<size_t>(max_lag + 2));
    for (int lag = min_lag - 1; lag <= max_lag + 1; ++lag) c[static_cast<size_t>(lag)] = nccf(lag);
    struct Peak { double lag, value; };
    std::vector<Peak> peaks;
    double strongest = 0;
    for (int lag = min_lag; lag <= max_lag; ++lag) {
        const double a = c[static_cast<size_t>(lag - 1)], b = c[static_cast<size_t>(lag)], d = c[static_cast<size_t>(lag + 1)];
        if (b < a || b < d || b <= 0) continue;
        const double denominator = a - 2 * b + d;
        // Vertex of the parabola through three neighbouring lags. With a = 0.8, b = 1.0 and d =
        // 0.9 the denominator is -0.3, the shift 0.17 of a lag and the refined value 1.004. Three
        // equal values give no shift.
        const double shift = denominator < 0 ? std::clamp(0.5 * (a - d) / denominator, -0.5, 0.5) : 0.0;
        peaks.push_back({lag + shift, b - 0.25 * (a - d) * shift});
        strongest = std::max(strongest, peaks.back().value);
    }
    if (strongest < 0.5) return 0;
    // Peaks were stored by rising lag, so the first one strong enough is the shortest. A period of
    // 100 samples at 48000 Hz also peaks at 200 and 300, yet gives 480 Hz and not 240.
    for (const Peak& p : peaks) {
        if (p.value >= 0.95 * strongest) return rate / p.lag;
    }
    return 0;
}

// An octave up is 1200 and a lower pitch is negative. An f of 0, which Fundamental returns for an
// unpitched stretch, gives minus infinity.
double Cents(double f, double reference) { return 1200.0 * std::log2(f / reference); }

double BandPower(const std::vector<double>& x, int rate, double low, double high) {
    const size_t n = x.size();
    if (n == 0) return 0;
    std::vector<double> windowed(n);
    std::vector<std::complex<double>> roots(n);
    for (size_t i = 0; i < n; ++i) {
        const double phase = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
        windowed[i] = x[i] * (0.5 - 0.5 * std::cos(phase));
        roots[i] = std::polar(1.0, -phase);
    }
    double total = 0;
    const double bin_hz = static_cast<double>(rate) / static_cast<double>(n);
    // With 480 samples at 48000 Hz the bins are 100 Hz apart, so [250, 600) sums bins 3, 4 and 5.
    for (size_t k = static_cast<size_t>(std::ceil(low / bin_hz)); k * bin_hz < high && k < n / 2; ++k) {
        std::complex<double> sum = 0;
        size_t root = 0;   // k * i mod n
        for (size_t i = 0; i < n; ++i) {
            sum += windowed[i] * roots[root];
            root += k;
            // One subtraction is enough, because root and k are both below n.
            if (root >= n) root -= n;
        }
        total += std::norm(sum);
    }
    // Negative frequencies and the window's loss are not made up for: a sine of amplitude 1 well
    // inside the band gives about 0.094, not its mean square of 0.5.
    return total / static_cast<double>(n * n);
}

std::vector<double> PaddedPowerSpectrum(const std::vector<double>& x) {
    const size_t n = x.size();
    if (n == 0) return {};
    const size_t size = PowerOfTwoFrom(n);
    std::vector<std::complex<double>> a(size);
    for (size_t i = 0; i < n; ++i) {
        a[i] = x[i] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n)));
    }
    Fft(a);
    std::vector<double> power(size / 2);
    const double scale = static_cast<double>(n) / static_cast<double>(size) / static_cast<double>(n * n);
    for (size_t k = 0; k < power.size(); ++k) power[k] = std::norm(a[k]) * scale;
    return power;
}

double BandOf(const std::vector<double>& power, int rate, double low, double high) {
    // The spectrum holds half the transform's bins, so doubling its size recovers the padded
    // length.
    const double bin_hz = static_cast<double>(rate) / static_cast<double>(2 * power.size());
    double total = 0;
    for (size_t k = static_cast<size_t>(std::ceil(low / bin_hz)); k * bin_hz < high && k < power.size(); ++k) total += power[k];
    return total;
}

double BandPowerFft(const std::vector<double>& x, int rate, double low, double high) {
    return x.empty() ? 0 : BandOf(PaddedPowerSpectrum(x), rate, low, high);
}

std::pair<double, double> Formants(const std::vector<double>& x, int rate) {
    // Low-pass at 4.5 kHz (windowed sinc), then keep every `factor`th sample.
    const int factor = std::max(1, rate / 11025);
    const int half = 48;
    std::vector<double> taps(2 * half + 1);
    const double cutoff = 4500.0 / rate;
    for (int i = -half; i <= half; ++i) {
        const double sinc = i == 0 ? 2 * cutoff : std::sin(2 * std::numbers::pi * cutoff * i) / (std::numbers::pi * i);
        taps[static_cast<size_t>(i + half)] = sinc * (0.54 + 0.46 * std::cos(std::numbers::pi * i / half));
    }
    std::vector<double> y;
    // Only positions where all 97 taps fall inside the stretch are kept. With 96 samples or fewer,
    // y stays empty, the envelope is flat and both formants come back as 0.
    for (size_t n = half; n + half < x.size(); n += static_cast<size_t>(factor)) {
        double v = 0;
        for (int i = -half; i <= half; ++i) v += taps[static_cast<size_t>(i + half)] * x[n + static_cast<size_t>(i)];
        y.push_back(v);
    }
    const double fs = static_cast<double>(rate) / factor;
    // Pre-emphasis and a Hamming window, then Levinson.
    const size_t m = y.size();
    std::vector<double> z(m);
    for (size_t n = 0; n < m; ++n) {
        const double w = 0.54 - 0.46 * std::cos(2 * std::numbers::pi * static_cast<double>(n) / static_cast<double>(m - 1));
        z[n] = (y[n] - (n > 0 ? 0.95 * y[n - 1] : 0.0)) * w;
    }
    constexpr int kOrder = 12;
    double r[kOrder + 1] = {};
    for (int lag = 0; lag <= kOrder; ++lag) {
        for (size_t n = static_cast<size_t>(lag); n < m; ++n) r[lag] += z[n] * z[n - static_cast<size_t>(lag)];
    }
    double a[kOrder + 1] = {1}, prev[kOrder + 1];
    double e = r[0];
    // Each round raises the predictor's order by one, and e is the prediction error left. Silence
    // has e = 0 and skips the loop, leaving a flat envelope. The copy in prev is needed because
    // a[j] and a[i - j] both enter each other's update.
    for (int i = 1; i <= kOrder && e > 0; ++i) {
        double acc = r[i];
        for (int j = 1; j < i; ++j) acc += a[j] * r[i - j];
        const double k = -acc / e;
        std::copy(a, a + kOrder + 1, prev);
        for (int j = 1; j < i; ++j) a[j] = prev[j] + k * prev[i - j];
        a[i] = k;
        e *= 1 - k * k;
    }
    std::vector<double> envelope;
    const double step = 5.0;
    for (double f = 0; f < 5000; f += step) {
        std::complex<double> sum = 0;
        for (int i = 0; i <= kOrder; ++i) sum += a[i] * std::polar(1.0, -2 * std::numbers::pi * f * i / fs);
        envelope.push_back(-std::log(std::norm(sum)));
    }
    std::vector<double> peaks;
    for (size_t i = 1; i + 1 < envelope.size(); ++i) {
        const double f = static_cast<double>(i) * step;
        // Peaks up to 150 Hz are not taken as formants. The strict comparison on the left reports
        // a flat top once, and results are multiples of the 5 Hz step.
        if (f > 150 && envelope[i] > envelope[i - 1] && envelope[i] >= envelope[i + 1]) peaks.push_back(f);
    }
    return {peaks.size() > 0 ? peaks[0] : 0.0, peaks.size() > 1 ? peaks[1] : 0.0};
}

}  // namespace voice_measures
