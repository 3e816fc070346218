#pragma once
// A singing track with one 10 s pattern holding two overlapping fragments of `wav`, cross-fading
// over 3.0..3.5 s, as rendering hands them to the engine.
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/ai/fragment.h"
#include "audio/sdk/audio_sdk.h"

namespace bench {

inline int AddCrossFadingSingingTrack(const std::vector<uint8_t>& wav, int rate) {
    const int track = audio::sdk::addTrack(0);
    const int64_t pattern = audio::sdk::addAISingerPattern(track, 0.0, 10.0, 0.0, 10.0);
    audio::sdk::addFragment(
        track, pattern, std::make_shared<audio::Fragment>(wav.data(), wav.size(), 0.0, 3.5, 0, 0, 3.0, 3.5, rate));
    audio::sdk::addFragment(
        track, pattern, std::make_shared<audio::Fragment>(wav.data(), wav.size(), 3.0, 6.5, 3.0, 3.5, 0, 0, rate));
    return track;
}

}  // namespace bench
