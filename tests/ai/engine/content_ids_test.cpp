// Content ids: which edits move which id, and the pattern identity that only the hash id carries.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "ai/engine/content_ids.h"
#include "ai/engine/fragment_feature.h"
#include "works/bean/curve_container.h"

namespace {

using zerlin::CurveContainer;
using zerlin::FragmentFeature;

constexpr int32_t kRate = 48000;

// A silence and one sung syllable of two notes; pitch curve 60 / −1 / NaN / 62, energy 0.5 / −1 / 0.
std::shared_ptr<FragmentFeature> MakeFragment() {
    // Built afresh on each call, so an edit made to one fragment cannot reach another. The tests
    // below index it by position: syllables()[1] is the sung syllable and its notes()[1] the
    // second note, at frame 80. Changing the order here silently changes what those edits touch.
    auto f = std::make_shared<FragmentFeature>();
    f->set_phone_align_model_id("align-模型");
    f->set_pitch_model_id("pitch-1");
    f->set_energy_model_id("energy-1");
    f->set_power_model_id("power-1");
    f->set_wave_model_id("wave-1");
    f->syllables().append(zerlin::MakeSilenceSyllable(0));
    auto sung = std::make_shared<zerlin::SyllableFeature>();
    auto first = std::make_shared<zerlin::NoteFeature>(40, 60);
    first->set_lyric("la");
    // Set to positive zero so that one case below can flip nothing but the sign of the zero.
    first->set_left_pitch(0.0F);
    sung->notes().append(first);
    sung->notes().append(std::make_shared<zerlin::NoteFeature>(80, 62));
    sung->phone_ids() = {12, 13, 14};
    sung->set_consonant_duration(3);
    f->syllables().append(sung);
    auto curves = std::make_shared<CurveContainer>(4);
    // Each cell is the starting point of a case: index 0 holds a real pitch, index 1 a negative
    // marker and index 2 a NaN. The energy curve holds a plain +0.0 at index 2 instead.
    curves->GetCurve(CurveContainer::kPitchCurve) = {60.0F, -1.0F, std::nanf(""), 62.0F};
    curves->GetCurve(CurveContainer::kEnergyCurve) = {0.5F, -1.0F, 0.0F, 0.5F};
    f->set_curves(curves);
    f->set_lyric_text(QStringLiteral("la"));
    return f;
}

// A copy by value, so the ids of one fragment can be compared with those of another after both
// were computed.
struct Ids {
    uint64_t base, addition, wave;
};

// The ids are written into the fragment itself and then read back through its getters, hence the
// non-const reference.
Ids IdsOf(FragmentFeature& f, int32_t rate = kRate) {
    zerlin::ComputeFragmentIds(f, rate);
    return {f.base_id(), f.addition_id(), f.wave_id()};
}

// Returns a reference so that a case can assign straight into the curve. In the cases, id 0 is the
// pitch curve and id 1 the energy curve.
float& Curve(FragmentFeature& f, int id, int index) { return f.curves()->GetCurve(id)[index]; }

TEST(ContentIds, HashStepsMatchTheirDefinition) {
    // Reference values worked out independently of this code (64-bit wrap-around arithmetic).
    EXPECT_EQ(zerlin::HashCombine(0, 0), 0xe6546b64ULL);
    // Two zeros do not combine to zero, so even a zero input moves a running hash. These constants
    // pin the exact arithmetic: any change to the mixing steps fails here, even if the ids still
    // told fragments apart.
    EXPECT_EQ(zerlin::HashCombine(0, 1), 0xbbddcb5b9bc10e60ULL);
    EXPECT_EQ(zerlin::HashCombine(31, 44100), 0xb82d19c2791fe0d4ULL);
    // Bytes are signed: 0xE4 enters as −28 sign-extended.
    EXPECT_EQ(zerlin::HashString("\xE4"), 0xdb014e3b4fa44c7bULL);
    EXPECT_EQ(zerlin::HashString(""), 0U);
    // The two zeros compare equal as floats but differ in their sign bit, so hashing the raw bits
    // alone would separate them. For 1.0 the hash is just its IEEE 754 single-precision bit
    // pattern.
    EXPECT_EQ(zerlin::HashFloat(-0.0F), zerlin::HashFloat(0.0F));
    EXPECT_EQ(zerlin::HashFloat(1.0F), 0x3f800000U);
}

// One edit to a fresh fragment, the sample rate to compute its ids with, and the levels that must
// move. A false flag is a demand too: that id has to stay the same.
struct EditCase {
    const char* name;
    std::function<void(FragmentFeature&)> edit;
    int32_t rate;
    bool base, addition, wave;   // which ids must change
};

TEST(ContentIds, EachLevelChangesWithItsOwnInputsAndEveryLevelAbove) {
    // The flags show how levels build on each other: whatever moves the base id moves the other
    // two, and whatever moves the addition id moves the wave id. For pitch, −1, 0, −2 and NaN all
    // count as the same "no pitch", so swapping them moves nothing. For energy, zero is a real
    // value: −1 to 0 moves the wave id, while −1 to −3 does not, since both are negative. The last
    // rows list fields that no id may depend on.
    const EditCase cases[] = {
        {"engine sample rate", [](FragmentFeature&) {}, 44100, true, true, true},
        {"phone id", [](FragmentFeature& f) { f.syllables()[1]->phone_ids()[1] = 99; }, kRate, true, true, true},
        {"note pitch", [](FragmentFeature& f) { f.syllables()[1]->notes()[1]->set_pitch(63); }, kRate, true, true,
         true},
        {"consonant", [](FragmentFeature& f) { f.syllables()[1]->set_consonant_duration(4); }, kRate, true, true, true},
        {"note pitch flag", [](FragmentFeature& f) { f.set_use_note_pitch(true); }, kRate, true, true, true},
        {"pitch model", [](FragmentFeature& f) { f.set_pitch_model_id("pitch-2"); }, kRate, true, true, true},
        {"energy model", [](FragmentFeature& f) { f.set_energy_model_id("energy-2"); }, kRate, false, true, true},
        {"positive pitch edited", [](FragmentFeature& f) { Curve(f, 0, 0) = 61.0F; }, kRate, false, true, true},
        {"pitch -1 to 0", [](FragmentFeature& f) { Curve(f, 0, 1) = 0.0F; }, kRate, false, false, false},
        {"pitch -1 to -2", [](FragmentFeature& f) { Curve(f, 0, 1) = -2.0F; }, kRate, false, false, false},
        {"pitch NaN to -1", [](FragmentFeature& f) { Curve(f, 0, 2) = -1.0F; }, kRate, false, false, false},
        {"energy -1 to 0", [](FragmentFeature& f) { Curve(f, 1, 1) = 0.0F; }, kRate, false, false, true},
        {"energy edited", [](FragmentFeature& f) { Curve(f, 1, 0) = 0.6F; }, kRate, false, false, true},
        {"energy -1 to -3", [](FragmentFeature& f) { Curve(f, 1, 1) = -3.0F; }, kRate, false, false, false},
        {"energy +0.0 to -0.0", [](FragmentFeature& f) { Curve(f, 1, 2) = -0.0F; }, kRate, false, false, false},
        {"left pitch +0.0 to -0.0", [](FragmentFeature& f) { f.syllables()[1]->notes()[0]->set_left_pitch(-0.0F); },
         kRate, false, false, false},
        {"lyrics", [](FragmentFeature& f) { f.syllables()[1]->notes()[0]->set_lyric("na"); }, kRate, false, false,
         false},
        {"wave model", [](FragmentFeature& f) { f.set_wave_model_id("wave-2"); }, kRate, false, false, false},
        {"power model", [](FragmentFeature& f) { f.set_power_model_id("power-2"); }, kRate, false, false, false},
        {"rap flag", [](FragmentFeature& f) { f.set_is_rap(true); }, kRate, false, false, false},
        {"fades", [](FragmentFeature& f) { f.SetFade1(0.0, 0.04); }, kRate, false, false, false},
    };
    // The reference ids are taken once, at kRate; only the first case uses another rate, so there
    // the rate is the sole difference.
    auto original = MakeFragment();
    const Ids before = IdsOf(*original);
    for (const EditCase& c : cases) {
        auto edited = MakeFragment();
        c.edit(*edited);
        const Ids after = IdsOf(*edited, c.rate);
        // Comparing two booleans checks both directions: an id that moves when it should not fails
        // just like one that stays when it should move.
        EXPECT_EQ(after.base != before.base, c.base) << c.name;
        EXPECT_EQ(after.addition != before.addition, c.addition) << c.name;
        EXPECT_EQ(after.wave != before.wave, c.wave) << c.name;
    }
}

TEST(ContentIds, LevelsNestAndTheWaveIdIsReturned) {
    auto f = MakeFragment();
    // The call both returns the wave id and stores all three levels in the fragment, which the
    // steps below rebuild one at a time.
    const uint64_t wave = zerlin::ComputeFragmentIds(*f, kRate);
    EXPECT_EQ(wave, f->wave_id());
    uint64_t h = 0;
    // The running hash is passed by reference: it starts at zero here and holds the base id
    // afterwards, ready to be carried into the addition level.
    zerlin::ComputeFragmentBaseId(*f, h, kRate);
    EXPECT_EQ(h, f->base_id());
    // The merge continues a base id by hand; it must land on the stored ids.
    EXPECT_EQ(zerlin::ContinueAdditionId(*f, h), f->addition_id());
    // Starts from the stored addition id, so each level can be recomputed without going back to
    // the one below it.
    EXPECT_EQ(zerlin::ContinueWaveId(*f, f->addition_id()), f->wave_id());
    EXPECT_NE(f->base_id(), f->addition_id());
    EXPECT_NE(f->addition_id(), f->wave_id());
}

TEST(ContentIds, IdenticalFragmentsInTwoPatternsShareCacheIdsNotHashIds) {
    // Equal in content and different only in the pattern they belong to, so any id that differs
    // below must have taken in the pattern.
    auto a = MakeFragment();
    auto b = MakeFragment();
    a->pattern_id().set_pattern_ptr_id(1000);
    b->pattern_id().set_pattern_ptr_id(2000);
    zerlin::AssignFragmentCacheAndHashIds(*a, kRate);
    zerlin::AssignFragmentCacheAndHashIds(*b, kRate);
    // The cache id is the wave id itself, which knows nothing of the pattern; this is what lets
    // both fragments share one cache entry.
    EXPECT_EQ(a->cache_id(), a->wave_id());
    EXPECT_EQ(a->base_id(), b->base_id());
    EXPECT_EQ(a->addition_id(), b->addition_id());
    EXPECT_EQ(a->cache_id(), b->cache_id());
    EXPECT_NE(a->hash_id(), b->hash_id());
}

TEST(ContentIds, EnginePlacementMovesOnlyTheHashId) {
    // Each case sets one field and leaves the others at their defaults. The values 7, 3 and 11
    // matter only in that they differ from those defaults, which the original keeps.
    const std::pair<const char*, std::function<void(zerlin::PatternID&)>> cases[] = {
        {"another engine track", [](zerlin::PatternID& p) { p.set_engine_track_id(7); }},
        {"added to the engine", [](zerlin::PatternID& p) { p.set_engine_pattern_id(3); }},
        {"another pattern", [](zerlin::PatternID& p) { p.set_pattern_ptr_id(11); }},
    };
    auto original = MakeFragment();
    zerlin::AssignFragmentCacheAndHashIds(*original, kRate);
    for (const auto& [name, move] : cases) {
        auto moved = MakeFragment();
        move(moved->pattern_id());
        zerlin::AssignFragmentCacheAndHashIds(*moved, kRate);
        // Placement must leave the cache id alone, or moving a pattern would cost it its cached
        // results.
        EXPECT_EQ(moved->cache_id(), original->cache_id()) << name;
        EXPECT_NE(moved->hash_id(), original->hash_id()) << name;
    }
    // The owning track pointer is not part of the identity that names a fragment.
    auto other_owner = MakeFragment();
    // An invented address with no track behind it: the test holds only as long as computing the
    // ids never dereferences the pointer.
    other_owner->pattern_id().set_track(reinterpret_cast<zerlin::PatternTrack*>(0x1000));
    zerlin::AssignFragmentCacheAndHashIds(*other_owner, kRate);
    EXPECT_EQ(other_owner->hash_id(), original->hash_id());
}

}   // namespace
