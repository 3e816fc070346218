// The committed piano samples: each decodes to a usable, in-tune, decaying note.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/codec/ffmpeg_audio_decoder.h"

namespace {

constexpr int kTableRate = 44100;

// Magnitude of the Hann-windowed left channel at one frequency (Goertzel). The window is made once
// per length: the test bodies build unoptimised, and a cosine per sample per probe took seconds.
double MagnitudeAt(const std::vector<float>& interleaved, int from, int frames, double hz) {
    static std::vector<double> hann;
    if (hann.size() != static_cast<size_t>(frames)) {
        hann.resize(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i) {
            hann[static_cast<size_t>(i)] = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / (frames - 1));
        }
    }
    const double w = 2.0 * M_PI * hz / kTableRate;
    const double coefficient = 2.0 * std::cos(w);
    // Plain pointers: unoptimised, each operator[] is a call (and under ThreadSanitizer an
    // instrumented one), which made this loop most of the program's time there.
    const float* left = interleaved.data() + 2 * static_cast<size_t>(from);
    const double* window = hann.data();
    double s1 = 0.0;
    double s2 = 0.0;
    for (int i = 0; i < frames; ++i) {
        const double s0 = left[2 * i] * window[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2));
}

double Rms(const std::vector<float>& interleaved, int from, int frames) {
    double sum = 0.0;
    for (int i = 0; i < 2 * frames; ++i) {
        const double v = interleaved[2 * static_cast<size_t>(from) + i];
        sum += v * v;
    }
    return std::sqrt(sum / (2.0 * frames));
}

TEST(PianoSamplesTest, EveryKeyDecodesToAnInTuneDecayingStereoNote) {
    for (int note = 24; note <= 95; ++note) {
        SCOPED_TRACE(note);
        const std::string path = std::string(ZERLIN_PIANO_DIR) + "/" + std::to_string(note) + ".mp3";
        media::FFmpegAudioDecoder decoder;
        const media::AudioFormat format{2, kTableRate, 3};
        ASSERT_TRUE(decoder.openFile(path, &format));
        float* out = nullptr;
        const int64_t count = decoder.decode(out, 2.5);
        const int64_t written = decoder.decodedSamples();
        decoder.close();
        ASSERT_NE(out, nullptr);
        std::vector<float> samples(out, out + count);
        std::free(out);
        ASSERT_GE(written, static_cast<int64_t>(2.3 * kTableRate * 2));

        float peak = 0.0f;
        for (const float v : samples) {
            peak = std::max(peak, std::abs(v));
        }
        EXPECT_GT(peak, 0.05f);
        EXPECT_LT(peak, 0.99f);  // never reaches full scale

        // Decays: the last 0.2 s is far quieter than the first 0.3 s.
        EXPECT_LT(Rms(samples, static_cast<int>(2.1 * kTableRate), kTableRate / 5), 0.5 * Rms(samples, 0, kTableRate * 3 / 10));

        // The strongest component near the key is its fundamental, within 10 cents.
        const double nominal = 440.0 * std::pow(2.0, (note - 69) / 12.0);
        const int from = kTableRate / 20;
        const int frames = kTableRate;
        auto at = [&](double cents) { return MagnitudeAt(samples, from, frames, nominal * std::pow(2.0, cents / 1200.0)); };
        double best = -100.0;
        double best_magnitude = at(best);
        const auto probe = [&](double cents) {
            const double magnitude = at(cents);
            if (magnitude > best_magnitude) {
                best = cents;
                best_magnitude = magnitude;
            }
        };
        for (double cents = -100.0; cents <= 100.0; cents += 5.0) {
            probe(cents);
        }
        const double coarse = best;
        for (double cents = coarse - 5.0; cents <= coarse + 5.0; cents += 0.5) {
            probe(cents);
        }
        EXPECT_LE(std::abs(best), 10.0);
        EXPECT_LT(MagnitudeAt(samples, from, frames, nominal / 2.0), 0.2 * best_magnitude);  // not an octave low
    }
}

}  // namespace
