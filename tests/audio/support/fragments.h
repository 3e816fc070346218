#pragma once
// Fragments built the way the rendering pipeline builds them: WAV bytes decoded at the rate.
#include <memory>
#include <vector>

#include "audio/ai/fragment.h"
#include "audio/support/wav_bytes.h"

namespace audio::test {

struct Window {
    double start = 0.0;
    double end = 0.0;
};

/// A fragment holding `mono` at `rate`, placed at `start` seconds from its pattern's real start.
/// Up to 2048 samples it keeps its values exactly (no end fades).
inline std::shared_ptr<Fragment> MakeFragment(const std::vector<float>& mono, int rate, double start,
                                              Window fadeIn = {}, Window fadeOut = {}) {
    const auto wav = MakeWav(mono, rate, 1);
    const double end = start + static_cast<double>(mono.size()) / rate;
    return std::make_shared<Fragment>(wav.data(), wav.size(), start, end, fadeIn.start, fadeIn.end, fadeOut.start,
                                      fadeOut.end, rate);
}

}  // namespace audio::test
