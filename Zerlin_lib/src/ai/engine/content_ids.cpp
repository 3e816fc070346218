/*
 * Derives a fragment's ids by folding its content through HashCombine in a fixed order. One
 * running hash passes from the base id to the addition id and then the wave id, so a change in an
 * earlier level carries into the later ones. The cache id equals the wave id, while the hash id
 * also mixes in the pattern's identity. Reordering any step changes the ids.
 */
#include "ai/engine/content_ids.h"

#include <bit>

#include "ai/engine/fragment_feature.h"
#include "works/bean/curve_container.h"

namespace zerlin {

namespace {

constexpr uint64_t kBaseSeed = 31;

// Widens through int64_t so the sign is kept: -1 becomes 0xFFFFFFFFFFFFFFFF.
uint64_t HashInt32(int32_t value) { return static_cast<uint64_t>(static_cast<int64_t>(value)); }

uint64_t HashInt64(int64_t value) { return static_cast<uint64_t>(value); }

// Curve values the predicate accepts are combined in order; the others leave no trace.
template <typename Keep>
uint64_t CombineCurve(const FragmentFeature& fragment, int curve_id, uint64_t h, Keep keep) {
    // Without curves the hash passes through unchanged, so the wave id then equals the addition
    // id.
    if (!fragment.curves()) {
        return h;
    }
    // Through a const reference: the non-const overload would detach the shared list.
    const CurveContainer& curves = *fragment.curves();
    for (float value : curves.GetCurve(curve_id)) {
        if (keep(value)) {
            h = HashCombine(h, HashFloat(value));
        }
    }
    return h;
}

}   // namespace

uint64_t HashString(const std::string& text) {
    uint64_t s = 0;
    for (char byte : text) {
        // The cast to signed char fixes the result on platforms where plain char is unsigned.
        s = HashCombine(s, static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(byte))));
    }
    return s;
}

uint64_t HashFloat(float value) {
    // -0.0 equals 0.0 but has its sign bit set, so without this branch equal values would hash
    // differently.
    if (value == 0.0F) {
        return 0;
    }
    // For example, 1.0F gives 0x3F800000.
    return std::bit_cast<uint32_t>(value);
}

void ComputeFragmentBaseId(const FragmentFeature& fragment, uint64_t& h, int32_t sample_rate) {
    h = kBaseSeed;
    h = HashCombine(h, HashInt32(sample_rate));
    h = HashCombine(h, HashString(fragment.phone_align_model_id()));
    h = HashCombine(h, HashString(fragment.pitch_model_id()));
    h = HashCombine(h, fragment.use_note_pitch() ? 1 : 0);
    for (const auto& syllable : fragment.syllables()) {
        if (!syllable) {
            // Null syllables and null notes are skipped without a combine step, so they do not
            // affect the id.
            continue;
        }
        h = HashCombine(h, HashInt32(syllable->consonant_duration()));
        for (const auto& note : syllable->notes()) {
            if (!note) {
                continue;
            }
            h = HashCombine(h, HashInt32(note->start_frame()));
            h = HashCombine(h, HashInt32(note->pitch()));
            h = HashCombine(h, HashInt32(note->tone()));
            h = HashCombine(h, HashFloat(note->left_pitch()));
            h = HashCombine(h, HashFloat(note->right_pitch()));
        }
        for (int32_t phone : syllable->phone_ids()) {
            h = HashCombine(h, HashInt32(phone));
        }
    }
}

uint64_t ContinueAdditionId(const FragmentFeature& fragment, uint64_t h) {
    h = HashCombine(h, HashString(fragment.energy_model_id()));
    // −1 marks "no value"; NaN fails the comparison as well.
    return CombineCurve(fragment, CurveContainer::kPitchCurve, h, [](float v) { return v > 0.0F; });
}

uint64_t ContinueWaveId(const FragmentFeature& fragment, uint64_t h) {
    // 0 is a real energy value here, unlike pitch.
    return CombineCurve(fragment, CurveContainer::kEnergyCurve, h, [](float v) { return v >= 0.0F; });
}

uint64_t ComputeFragmentIds(FragmentFeature& fragment, int32_t sample_rate) {
    uint64_t h = 0;
    // Each stage takes the previous stage's result as its seed, so these calls must stay in this
    // order.
    ComputeFragmentBaseId(fragment, h, sample_rate);
    fragment.set_base_id(h);
    h = ContinueAdditionId(fragment, h);
    fragment.set_addition_id(h);
    h = ContinueWaveId(fragment, h);
    fragment.set_wave_id(h);
    return h;
}

void AssignFragmentCacheAndHashIds(FragmentFeature& fragment, int32_t sample_rate) {
    const uint64_t wave_id = ComputeFragmentIds(fragment, sample_rate);
    uint64_t h = wave_id;
    const PatternID& pattern = fragment.pattern_id();
    // Two patterns with the same content share the cache id but are told apart here by their
    // pattern and track ids.
    h = HashCombine(h, HashInt64(pattern.pattern_ptr_id()));
    h = HashCombine(h, HashInt64(pattern.engine_pattern_id()));
    h = HashCombine(h, HashInt32(pattern.engine_track_id()));
    fragment.set_cache_id(wave_id);
    fragment.set_hash_id(h);
}

}   // namespace zerlin
