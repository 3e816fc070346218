/*
 * Builds test signals in memory and wraps them as complete WAV images, so tests need no audio
 * files on disk. Constant and Sine produce plain float vectors; MakeWav puts a 44-byte header
 * before such samples, stored as floats or converted to 16-bit integers.
 */
#pragma once
// Test audio made in code: a WAV file image from float samples (interleaved).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace audio::test {

enum class WavSamples { float32, int16 };

inline std::vector<uint8_t> MakeWav(const std::vector<float>& interleaved, int sampleRate, int channels,
                                    WavSamples kind = WavSamples::float32) {
    const uint16_t bits = kind == WavSamples::float32 ? 32 : 16;
    // The WAV format tags: 3 is IEEE float, 1 is integer PCM.
    const uint16_t format = kind == WavSamples::float32 ? 3 : 1;
    const uint32_t dataBytes = static_cast<uint32_t>(interleaved.size() * bits / 8);
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    auto put = [&out](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    };
    // Copies the value in the machine's byte order, which is the order WAV needs only on a
    // little-endian host.
    auto u32 = [&put](uint32_t v) { put(&v, 4); };
    auto u16 = [&put](uint16_t v) { put(&v, 2); };
    put("RIFF", 4);
    // The RIFF size leaves out its own 8-byte chunk header: 44 - 8 = 36, plus the data.
    u32(36 + dataBytes);
    put("WAVE", 4);
    put("fmt ", 4);
    u32(16);
    u16(format);
    u16(static_cast<uint16_t>(channels));
    u32(static_cast<uint32_t>(sampleRate));
    // Bytes per second, then bytes per frame: 48000 Hz stereo at 16 bits gives 192000 and 4.
    u32(static_cast<uint32_t>(sampleRate * channels * bits / 8));
    u16(static_cast<uint16_t>(channels * bits / 8));
    u16(bits);
    put("data", 4);
    u32(dataBytes);
    if (kind == WavSamples::float32) {
        // In one piece: minutes of audio a sample at a time took minutes in the unoptimised,
        // ThreadSanitizer-instrumented test programs.
        put(interleaved.data(), interleaved.size() * sizeof(float));
        return out;
    }
    for (float s : interleaved) {
        // Clamped before scaling so that loud samples saturate instead of wrapping: 1.5 becomes
        // 32767, -1.0 becomes -32767 and 0.5 becomes 16384. The float path above stores values
        // unclamped.
        const auto v = static_cast<int16_t>(std::lround(std::fmax(-1.0f, std::fmin(1.0f, s)) * 32767.0f));
        put(&v, 2);
    }
    return out;
}

inline std::vector<float> Constant(size_t n, float value) { return std::vector<float>(n, value); }

// The length is in frames, so the result holds frames * channels samples, with the same value in
// every channel of a frame. The phase starts at zero: 1000 Hz at 48000 Hz first peaks at frame 12.
inline std::vector<float> Sine(size_t frames, int sampleRate, double hz, float amplitude, int channels = 1) {
    std::vector<float> out(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i) {
        const auto v = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / sampleRate));
        for (int c = 0; c < channels; ++c) {
            out[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = v;
        }
    }
    return out;
}

}  // namespace audio::test
