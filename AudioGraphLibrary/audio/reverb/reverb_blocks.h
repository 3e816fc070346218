#pragma once
// Small building blocks of the preset reverbs. Buffers are sized once, for the highest rate a
// reverb supports, so changing the rate or a size never allocates while audio renders.
//
// The units render a block at a time: delay lines are read and written in runs the compiler can
// vectorise, and the recursive filters run in tight loops over local copies of their state (a
// member written through a float pointer would be reloaded every sample).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace audio::reverb {

constexpr double kMaxRate = 96000.0;
constexpr double kPi = 3.14159265358979323846;

/// Zero for anything that is not a normal number or zero (denormals, infinities, NaN), without a
/// branch: the exponent must be neither all zeros nor all ones.
inline float Sanitize(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const uint32_t exponent = bits & 0x7f800000u;
    return exponent != 0u && exponent != 0x7f800000u ? x : 0.0f;
}

/// Flushes denormals to zero (and treats denormal inputs as zero) while a reverb renders, so the
/// decaying tails never fall onto the slow path; the previous mode comes back on destruction.
class DenormalFlush {
public:
#if defined(__SSE__) || defined(__x86_64__)
    DenormalFlush() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }
    ~DenormalFlush() { _mm_setcsr(saved_); }

private:
    unsigned saved_;
#elif defined(__aarch64__)
    DenormalFlush() {
        asm volatile("mrs %0, fpcr" : "=r"(saved_));
        const uint64_t flushed = saved_ | (1ull << 24);
        asm volatile("msr fpcr, %0" : : "r"(flushed));
    }
    ~DenormalFlush() { asm volatile("msr fpcr, %0" : : "r"(saved_)); }

private:
    uint64_t saved_;
#else
    DenormalFlush() = default;
#endif
public:
    DenormalFlush(const DenormalFlush&) = delete;
    DenormalFlush& operator=(const DenormalFlush&) = delete;
};

/// Asks for the cache line holding `p` in the outer cache, which holds a whole block's lines
/// (the first-level cache does not). GCC 12 drops __builtin_prefetch of a vector's storage at -O2
/// and above, so x86 states the instruction itself.
inline void PrefetchLine(const float* p) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht1 %0" : : "m"(*reinterpret_cast<const char*>(p)));
#else
    __builtin_prefetch(p, 0, 2);
#endif
}

/// Ring buffer with a fixed capacity and a power-of-two mask; delays are clamped to it.
/// allocate()'s `blockRoom` keeps that many more samples, so a whole block can be written before
/// it is read back (write() then tapBlock()) without overwriting what the taps still need. Lines
/// without that room read a block's taps first (tapRunsAhead()) and write it afterwards.
class Delay {
public:
    void allocate(double maxSeconds, size_t blockRoom = 0) {
        size_t n = 1;
        while (n < static_cast<size_t>(maxSeconds * kMaxRate) + 4) {
            n <<= 1;
        }
        capacity_ = static_cast<int>(n) - 3;
        while (n < static_cast<size_t>(capacity_) + 3 + blockRoom) {
            n <<= 1;
        }
        buffer_.assign(n, 0.0f);
        mask_ = n - 1;
        write_ = 0;
    }
    void clear() { std::fill(buffer_.begin(), buffer_.end(), 0.0f); }
    int capacity() const { return capacity_; }
    int clampDelay(double samples) const {
        return std::clamp(static_cast<int>(samples), 1, std::max(1, capacity()));
    }
    void push(float x) {
        buffer_[write_] = x;
        write_ = (write_ + 1) & mask_;
    }
    /// The sample pushed `d` pushes ago (d ≥ 1).
    float tap(int d) const { return buffer_[(write_ - static_cast<size_t>(d)) & mask_]; }
    float tapFractional(float d) const {
        d = std::clamp(d, 1.0f, static_cast<float>(capacity()));
        const int whole = static_cast<int>(d);
        const float frac = d - static_cast<float>(whole);
        return tap(whole) + (tap(whole + 1) - tap(whole)) * frac;
    }

    /// Pushes n samples.
    void write(const float* x, unsigned n) {
        const size_t size = mask_ + 1;
        unsigned done = 0;
        while (done < n) {
            const auto run = static_cast<unsigned>(std::min<size_t>(n - done, size - write_));
            std::memcpy(buffer_.data() + write_, x + done, run * sizeof(float));
            write_ = (write_ + run) & mask_;
            done += run;
        }
    }
    /// After write() of the last n samples: calls f(from, offset, count) over the runs that make
    /// up what tap(d) returned after each of those pushes (block sample offset + i is from[i]).
    template <typename F>
    void tapRuns(int d, unsigned n, F&& f) const {
        const size_t size = mask_ + 1;
        size_t at = (write_ - n + 1 - static_cast<size_t>(d)) & mask_;
        unsigned done = 0;
        while (done < n) {
            const auto run = static_cast<unsigned>(std::min<size_t>(n - done, size - at));
            f(buffer_.data() + at, done, run);
            at = (at + run) & mask_;
            done += run;
        }
    }
    /// Before write(in, n): calls f(from, offset, count) over the runs that make up what tap(d)
    /// will return after each of those pushes, taken from the line's past and from `in` itself.
    template <typename F>
    void tapRunsAhead(const float* in, int d, unsigned n, F&& f) const {
        // Push i reads what was pushed d − 1 pushes before it: the line's past up to there.
        const auto back = static_cast<unsigned>(d - 1);
        const unsigned past = std::min(n, back);
        const size_t size = mask_ + 1;
        size_t at = (write_ - back) & mask_;
        unsigned done = 0;
        while (done < past) {
            const auto run = static_cast<unsigned>(std::min<size_t>(past - done, size - at));
            f(buffer_.data() + at, done, run);
            at = (at + run) & mask_;
            done += run;
        }
        if (past < n) {
            f(in, past, n - past);
        }
    }
    /// Before write(in, n): out[i] = what tap(d) will return after push i. `out` must not be `in`.
    void tapBlockAhead(const float* in, int d, float* out, unsigned n) const {
        tapRunsAhead(in, d, n, [out](const float* from, unsigned offset, unsigned count) {
            std::memcpy(out + offset, from, count * sizeof(float));
        });
    }
    /// out[i] = what tap(d) returned after push i of the last n.
    void tapBlock(int d, float* out, unsigned n) const {
        tapRuns(d, n, [out](const float* from, unsigned offset, unsigned count) {
            std::memcpy(out + offset, from, count * sizeof(float));
        });
    }

    /// A comb line over n samples, n ≤ d: y[i] = the sample pushed d pushes before push i,
    /// then x[i] + gain · y[i] (sanitised) is pushed; y is added into acc.
    void combBlock(int d, float gain, const float* x, float* acc, unsigned n) {
        const size_t size = mask_ + 1;
        unsigned done = 0;
        while (done < n) {
            const size_t from = (write_ - static_cast<size_t>(d)) & mask_;
            const auto run = static_cast<unsigned>(std::min({static_cast<size_t>(n - done), size - from, size - write_}));
            const float* y = buffer_.data() + from;
            float* w = buffer_.data() + write_;
            const float* in = x + done;
            float* sum = acc + done;
            for (unsigned i = 0; i < run; ++i) {
                const float v = y[i];
                w[i] = Sanitize(in[i] + gain * v);
                sum[i] += v;
            }
            write_ = (write_ + run) & mask_;
            done += run;
        }
    }

    /// Asks the cache for what a block of n samples will touch: the taps from `longest` down to
    /// `shortest` samples back and the block's own slots. With many reverbs running, a line's
    /// samples are rarely still cached when its next block comes; asked for up front, their
    /// misses overlap instead of stalling one run after another.
    void prefetch(int longest, int shortest, unsigned n) const {
        const size_t size = mask_ + 1;
        const float* base = buffer_.data();
        const size_t from = (write_ - static_cast<size_t>(longest)) & mask_;
        const size_t count = std::min(size, static_cast<size_t>(std::max(0, longest - shortest)) + n);
        // Newest first: the shortest tap is read first.
        for (size_t i = count; i > kLineFloats; i -= kLineFloats) {
            PrefetchLine(base + ((from + i - 1) & mask_));
        }
        PrefetchLine(base + from);
        const size_t ahead = std::min(size, static_cast<size_t>(n));
        for (size_t i = 0; i < ahead; i += kLineFloats) {
            PrefetchLine(base + ((write_ + i) & mask_));
        }
        PrefetchLine(base + ((write_ + ahead - 1) & mask_));
    }

    float* data() { return buffer_.data(); }
    size_t mask() const { return mask_; }
    size_t writeIndex() const { return write_; }
    void setWriteIndex(size_t w) { write_ = w & mask_; }

private:
    static constexpr size_t kLineFloats = 64 / sizeof(float);

    std::vector<float> buffer_;
    size_t mask_ = 0;
    size_t write_ = 0;
    int capacity_ = 1;
};

/// First-order low-pass with unit gain at DC.
class OnePoleLowPass {
public:
    static float Coefficient(double hz, double rate) {
        hz = std::clamp(hz, 0.0, rate / 2.0);
        return static_cast<float>(std::exp(-2.0 * kPi * hz / rate));
    }
    void setCutoff(double hz, double rate) { coefficient_ = Coefficient(hz, rate); }
    float process(float x) {
        state_ = Sanitize(x + (state_ - x) * coefficient_);
        return state_;
    }
    void clear() { state_ = 0.0f; }

private:
    float coefficient_ = 0.0f;
    float state_ = 0.0f;
};

/// First-order high-pass: the input minus its low-passed part.
class OnePoleHighPass {
public:
    void setCutoff(double hz, double rate) { low_.setCutoff(hz, rate); }
    float process(float x) { return Sanitize(x - low_.process(x)); }
    void clear() { low_.clear(); }

private:
    OnePoleLowPass low_;
};

/// First-order all-pass whose phase turns by 90° at the given frequency.
class PhaseAllPass {
public:
    void setFrequency(double hz, double rate) {
        const double t = std::tan(kPi * std::clamp(hz, 1.0, rate * 0.49) / rate);
        a_ = static_cast<float>((t - 1.0) / (t + 1.0));
    }
    float process(float x) {
        const float y = a_ * x + z_;
        z_ = Sanitize(x - a_ * y);
        return y;
    }
    void clear() { z_ = 0.0f; }

private:
    float a_ = 0.0f;
    float z_ = 0.0f;
};

/// Schroeder all-pass diffuser on a delay line.
class DiffusionAllPass {
public:
    void allocate(double maxSeconds) { line_.allocate(maxSeconds); }
    void setDelay(double samples) { delay_ = line_.clampDelay(samples); }
    void setGain(float g) { gain_ = std::clamp(g, -0.98f, 0.98f); }
    int delay() const { return delay_; }
    float process(float x) {
        const float delayed = line_.tap(delay_);
        const float w = Sanitize(x + gain_ * delayed);
        line_.push(w);
        return delayed - gain_ * w;
    }
    float processModulated(float x, float delay) {
        const float delayed = line_.tapFractional(delay);
        const float w = Sanitize(x + gain_ * delayed);
        line_.push(w);
        return delayed - gain_ * w;
    }
    /// process() over n samples in place, in runs no longer than the delay so each run reads only
    /// samples written before it.
    void processBlock(float* x, unsigned n) {
        float* buffer = line_.data();
        const size_t mask = line_.mask();
        const size_t size = mask + 1;
        const size_t d = static_cast<size_t>(delay_);
        const float g = gain_;
        size_t w = line_.writeIndex();
        unsigned done = 0;
        while (done < n) {
            const size_t from = (w - d) & mask;
            const auto run = static_cast<unsigned>(std::min({static_cast<size_t>(n - done), d, size - from, size - w}));
            const float* y = buffer + from;
            float* out = buffer + w;
            float* io = x + done;
            for (unsigned i = 0; i < run; ++i) {
                const float delayed = y[i];
                const float v = Sanitize(io[i] + g * delayed);
                out[i] = v;
                io[i] = delayed - g * v;
            }
            w = (w + run) & mask;
            done += run;
        }
        line_.setWriteIndex(w);
    }
    void prefetch(unsigned n) const { line_.prefetch(delay_, delay_, n); }
    void clear() { line_.clear(); }

private:
    Delay line_;
    int delay_ = 1;
    float gain_ = 0.5f;
};

/// Loop gain of a delay of `samples` for a decay of 60 dB in `rt60` seconds.
inline float DecayGain(double samples, double rt60, double rate) {
    if (rt60 <= 0.0) {
        return 0.0f;
    }
    return static_cast<float>(std::pow(10.0, -3.0 * samples / (rt60 * rate)));
}

/// Sine oscillator as a rotating phasor: four multiplies a sample, no sin() per sample.
class Lfo {
public:
    void set(double hz, double rate, double phase) {
        const double step = 2.0 * kPi * hz / rate;
        cos_ = static_cast<float>(std::cos(step));
        sin_ = static_cast<float>(std::sin(step));
        s_ = static_cast<float>(std::sin(phase));
        c_ = static_cast<float>(std::cos(phase));
    }
    float next() {
        const float s = s_ * cos_ + c_ * sin_;
        const float c = c_ * cos_ - s_ * sin_;
        // Keeps the phasor on the unit circle against rounding drift.
        const float norm = 1.5f - 0.5f * (s * s + c * c);
        s_ = s * norm;
        c_ = c * norm;
        return s_;
    }
    /// Step cosine and sine, then the phasor's sine and cosine.
    std::array<float, 4> state() const { return {cos_, sin_, s_, c_}; }

private:
    float cos_ = 1.0f;
    float sin_ = 0.0f;
    float s_ = 0.0f;
    float c_ = 1.0f;
};

/// Width as a mix of the two sides: 1 keeps them, 0 sums them to mono.
inline void ApplyWidth(float width, float& l, float& r) {
    const float same = (1.0f + width) * 0.5f;
    const float cross = (1.0f - width) * 0.5f;
    const float nl = l * same + r * cross;
    r = r * same + l * cross;
    l = nl;
}

}  // namespace audio::reverb
