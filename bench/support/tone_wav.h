/*
 * Writes a 44-byte header field by field at fixed offsets, then one sample per frame after it, all
 * into a single buffer sized up front.
 */
#pragma once
// A WAV image of `seconds` of a sung-like tone: mono 16-bit at `rate`, `hz` with a slow swell.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace bench {

inline std::vector<uint8_t> ToneWav(double seconds, int rate, double hz = 220.0, double level = 8000.0) {
    const auto frames = static_cast<uint32_t>(seconds * rate);
    std::vector<uint8_t> out(44 + frames * 2);
    // memcpy stores the host's byte order, which matches WAV's little-endian fields on a
    // little-endian machine.
    auto u32 = [&out](size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); };
    auto u16 = [&out](size_t at, uint16_t v) { std::memcpy(out.data() + at, &v, 2); };
    std::memcpy(out.data(), "RIFF", 4);
    u32(4, 36 + frames * 2);
    std::memcpy(out.data() + 8, "WAVEfmt ", 8);
    u32(16, 16);
    u16(20, 1);
    u16(22, 1);
    u32(24, static_cast<uint32_t>(rate));
    u32(28, static_cast<uint32_t>(rate * 2));
    u16(32, 2);
    u16(34, 16);
    std::memcpy(out.data() + 36, "data", 4);
    u32(40, frames * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        // The swell peaks at 1.3 times level, 10400 for the default; a level above about 25200
        // would no longer fit in int16_t.
        const auto v = static_cast<int16_t>(level * std::sin(2.0 * M_PI * hz * t) * (1.0 + 0.3 * std::sin(5.0 * t)));
        u16(44 + i * 2, static_cast<uint16_t>(v));
    }
    return out;
}

}  // namespace bench
