#pragma once
// The song's tempo and time-signature lists as the client hands them to the engine.
#include <cstdint>
#include <utility>
#include <vector>

namespace audio {

/// (start seconds, beats per minute), one per tempo point, in the work's order.
using TempoList = std::vector<std::pair<double, double>>;

/// One time-signature point; the denominator comes first.
struct TimeSignature {
    int32_t denominator = 4;
    int32_t numerator = 4;
    double start = 0.0;  // seconds
};
using TimeSignatureList = std::vector<TimeSignature>;

}  // namespace audio
