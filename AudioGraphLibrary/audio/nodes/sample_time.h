#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

namespace audio {

/// trunc(rate x seconds) as a sample position, held inside the int32 range (NaN gives 0) so that
/// odd times from callers never overflow a position.
inline int32_t SecondsToSamples(double rate, double seconds) {
    const double samples = std::trunc(rate * seconds);
    if (!(samples == samples)) {
        return 0;
    }
    if (samples >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (samples <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(samples);
}

/// position x newRate / oldRate with a 64-bit product, truncated; the position unchanged for a
/// rate that is not positive.
inline int32_t RescalePosition(int32_t position, int32_t oldRate, int32_t newRate) {
    if (oldRate <= 0 || newRate <= 0) {
        return position;
    }
    return static_cast<int32_t>(static_cast<int64_t>(position) * newRate / oldRate);
}

}  // namespace audio
