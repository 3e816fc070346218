#include "models/rendering/steps/fragment_audio.h"

#include <google/protobuf/repeated_ptr_field.h>

#include "ai/engine/fragment_feature.h"
#include "audio/ai/fragment.h"
#include "audio/sdk/audio_sdk.h"

namespace zerlin {

namespace {

// The single-precision 0.05 widened, as the fade rule has always used it.
constexpr double kMaxFadeSpan = static_cast<double>(0.05F);
// Index 4 from the front and count − 4 from the back are the phones a fade ends on; with fewer
// phones neither exists.
constexpr int kFadePhoneOffset = 4;
constexpr int kMinPhonesForFades = 5;
// GetEndSeconds includes the closing 0.3 s; the audio ends where the last syllable does.
constexpr double kClosingSilence = 0.3;

const google::protobuf::RepeatedPtrField<ZW::Singing::PredictedPhone>* PredictedPhones(const FragmentFeature& f) {
    if (f.is_rap()) {
        return f.rap_metadata_reply() ? &f.rap_metadata_reply()->predictedphones() : nullptr;
    }
    return f.base_metadata_reply() ? &f.base_metadata_reply()->predictedphones() : nullptr;
}

// The end of one cross-fade: the predicted phone's start, held to at most 50 ms past the fade's
// start; the fragment's own fade end when the reply has too few phones to say.
double FadeEnd(const FragmentFeature& f, double fade_start, double fade_end, int phone_index, bool has_phones) {
    if ((fade_start <= 0 && fade_end <= 0) || !has_phones) {
        return fade_end;
    }
    const auto& phones = *PredictedPhones(f);
    double end = f.GetStartSeconds() + static_cast<double>(phones.Get(phone_index).starttimeinsec());
    if (end - fade_start > kMaxFadeSpan) {
        end = fade_start + kMaxFadeSpan;
    }
    return end;
}

}   // namespace

std::pair<double, double> FragmentFadeEnds(const FragmentFeature& f) {
    const auto* phones = PredictedPhones(f);
    const int count = phones ? phones->size() : 0;
    const bool has_phones = count >= kMinPhonesForFades;
    return {FadeEnd(f, f.fade_start1(), f.fade_end1(), kFadePhoneOffset, has_phones),
            FadeEnd(f, f.fade_start2(), f.fade_end2(), count - kFadePhoneOffset, has_phones)};
}

std::shared_ptr<audio::Fragment> DecodeFragmentAudio(const FragmentFeature& f) {
    if (!f.wave_reply()) {
        return nullptr;
    }
    const int32_t sample_rate = audio::sdk::getSampleRate();
    if (sample_rate <= 0) {
        return nullptr;   // engine stopped: nothing to decode for
    }
    const std::string& bytes = f.wave_reply()->wavedata();
    const auto [fade_in_end, fade_out_end] = FragmentFadeEnds(f);
    auto audio = std::make_shared<audio::Fragment>(
        reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), f.GetStartSeconds(),
        f.GetEndSeconds() - kClosingSilence, f.fade_start1(), fade_in_end, f.fade_start2(), fade_out_end, sample_rate);
    if (audio->sampleCount <= 0) {
        return nullptr;
    }
    return audio;
}

int64_t AddFragmentAudio(const FragmentFeature& f, std::shared_ptr<audio::Fragment> audio) {
    if (!audio) {
        return -1;
    }
    return audio::sdk::addFragment(f.pattern_id().engine_track_id(), f.pattern_id().engine_pattern_id(),
                                   std::move(audio));
}

int64_t SetFragmentAudio(const std::shared_ptr<FragmentFeature>& fragment) {
    if (!fragment) {
        return -1;
    }
    return AddFragmentAudio(*fragment, DecodeFragmentAudio(*fragment));
}

}   // namespace zerlin
