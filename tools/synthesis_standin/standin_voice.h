#pragma once
#include <functional>
#include <vector>

namespace zerlin::synthesis_standin {

/// Asked often during long work (a fraction of a millisecond of it apart): true once the work is no
/// longer wanted, and the work then ends with no result. Empty: never.
using StopCheck = std::function<bool()>;

/// A sung-sounding voice following one f0 (Hz, 0 = silence) and one energy value per 5 ms frame:
/// eight phase-continuous harmonics through a cascade of three vowel-like resonances (about 700,
/// 1200 and 2600 Hz), loudness proportional to the energy, short ramps where the voice starts and
/// stops. Mono samples in [-1, 1]; frame i covers samples round(i * rate / 200) up to
/// round((i + 1) * rate / 200). Empty when stopped.
std::vector<float> SingingVoice(const std::vector<float>& f0, const std::vector<float>& energy, int sample_rate,
                                const StopCheck& stop = {});

}  // namespace zerlin::synthesis_standin
