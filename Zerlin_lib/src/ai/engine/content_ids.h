#pragma once

#include <cstdint>
#include <string>

namespace zerlin {

class FragmentFeature;

/// Content ids of a fragment: equal content always gives equal ids, so the rendering pipeline can
/// tell which service answers are still valid after an edit. Levels nest: base ⊂ addition ⊂ wave.
/// Pure functions over the fragment; the caller keeps it from changing meanwhile. The engine's
/// sample rate is passed in because this library does not reach the audio engine.

/// One 64-bit hash-combine step (multiplier 0xc6a4a7935bd1e995). Inline: it runs once per curve
/// value of every fragment on each request.
inline uint64_t HashCombine(uint64_t h, uint64_t k) {
    constexpr uint64_t kMultiplier = 0xc6a4a7935bd1e995ULL;
    k *= kMultiplier;
    k ^= k >> 47;
    k *= kMultiplier;
    h ^= k;
    h *= kMultiplier;
    h += 0xe6546b64ULL;
    return h;
}
/// Signed bytes, so a UTF-8 lead byte such as 0xE4 enters as −28 sign-extended.
uint64_t HashString(const std::string& text);
/// 0 for ±0.0, else the IEEE-754 bit pattern in the low 32 bits.
uint64_t HashFloat(float value);

/// Overwrites `h` with the base id: sample rate, phone-align and pitch model ids, note pitch flag,
/// and every syllable's consonant length, notes and phone ids.
void ComputeFragmentBaseId(const FragmentFeature& fragment, uint64_t& h, int32_t sample_rate);
/// Continues a base id into the addition id: energy model id, then curve 0 values above 0.
uint64_t ContinueAdditionId(const FragmentFeature& fragment, uint64_t h);
/// Continues an addition id into the wave id: curve 1 values of 0 and above.
uint64_t ContinueWaveId(const FragmentFeature& fragment, uint64_t h);

/// Stores the base, addition and wave ids in the fragment and returns the wave id.
uint64_t ComputeFragmentIds(FragmentFeature& fragment, int32_t sample_rate);
/// Recomputes the three content ids, then sets the cache id (the wave id: equal content shares
/// cached answers across patterns) and the hash id (the wave id plus the pattern's identity).
void AssignFragmentCacheAndHashIds(FragmentFeature& fragment, int32_t sample_rate);

}   // namespace zerlin
