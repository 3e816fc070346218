/*
 * Tells the kind of a syllable from its first phone id alone, and builds the one-note, one-phone
 * syllables that stand for silences and breaths. Both have the same shape, so overwriting that
 * phone turns one into the other.
 */
#include "ai/engine/syllable_feature.h"

namespace zerlin {

namespace {

std::shared_ptr<SyllableFeature> MakeOnePhoneSyllable(int32_t start_frame, int32_t phone) {
    auto syllable = std::make_shared<SyllableFeature>();
    syllable->notes().append(std::make_shared<NoteFeature>(start_frame, 0));
    syllable->phone_ids().append(phone);
    return syllable;
}

}  // namespace

double SyllableFeature::GetStartTime() const { return notes_.isEmpty() ? 0.0 : notes_.first()->GetStartTime(); }

bool SyllableFeature::IsSilence() const {
    // The emptiness test comes first because first() needs a non-empty list; a syllable without
    // phones therefore counts as sung.
    return !phone_ids_.isEmpty() && (phone_ids_.first() == kSilencePhoneId || phone_ids_.first() == kBreathPhoneId);
}

bool SyllableFeature::IsSil() const { return !phone_ids_.isEmpty() && phone_ids_.first() == kSilencePhoneId; }

void SyllableFeature::SetFirstPhone(int32_t id) {
    if (!phone_ids_.isEmpty()) {
        phone_ids_.first() = id;
    }
}

std::shared_ptr<SyllableFeature> MakeSilenceSyllable(int32_t start_frame) {
    return MakeOnePhoneSyllable(start_frame, kSilencePhoneId);
}

std::shared_ptr<SyllableFeature> MakeBreathSyllable(int32_t start_frame) {
    return MakeOnePhoneSyllable(start_frame, kBreathPhoneId);
}

}  // namespace zerlin
