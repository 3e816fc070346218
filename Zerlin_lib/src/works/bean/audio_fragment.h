#pragma once
#include <vector>

namespace zerlin {

/// The runs of a pattern's edited volume curve on a 10 ms grid, as the audio engine takes them.
/// Made by SingPattern::MakeAudioFragment and handed to the audio bridge; plain data.
struct AudioFragment {
    /// One vector per run, one value per 0.01 s from the run's start.
    std::vector<std::vector<float>> curves;
    /// Each run's start in units of 0.01 s from the pattern's start, at the same index.
    std::vector<int> offsets;
};

}  // namespace zerlin
