/*
 * Turns a fragment and the service replies it holds into the protobuf requests for synthesis. A
 * base request, plain or rap, needs the fragment alone; the addition request also needs the base
 * reply, and the singing request needs the base and addition replies, which fixes the order of the
 * calls. Phone times, pitch and energy start from the replies and give way to usable user values;
 * breath comes from the reply alone. The builders append to their output, so each call needs a
 * fresh message, and a non-zero result leaves the request partly filled.
 */
#include "ai/engine/synth_util.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <glog/logging.h>

#include "ai/engine/fragment_feature.h"
#include "ai/engine/frame_util.h"
#include "works/bean/curve_container.h"

namespace zerlin {

namespace {

constexpr int kBuilt = 0;
// Also returned when the reply is there but its phones cannot be used: too few, named by something
// other than an id, or with an unusable time.
constexpr int kNoBaseReply = 1;
constexpr int kNoAdditionReply = 2;
// Every per-frame array of a request runs this many frames past the fragment's end.
constexpr int kExtraFrames = 3;
// ConsonantMerge steps through the reply by this count, so it must match what the reply holds for
// a sung syllable; a silence or breath takes one phone.
constexpr int kPhonesPerSungSyllable = 3;

using PredictedPhones = google::protobuf::RepeatedPtrField<ZW::Singing::PredictedPhone>;
using FloatList = google::protobuf::RepeatedField<float>;

// The parts of a base reply the builders read; a rap fragment's comes from its rap reply.
struct BaseReply {
    // References into the reply, so a BaseReply must not outlive it.
    const PredictedPhones& phones;
    const FloatList& f0s;
};

// A rap fragment without its rap reply gets nothing, even if it holds a base reply; one does not
// stand in for the other.
std::optional<BaseReply> BaseReplyOf(const FragmentFeature& fragment) {
    if (fragment.is_rap()) {
        if (const auto& rap = fragment.rap_metadata_reply()) {
            return BaseReply{rap->predictedphones(), rap->f0s()};
        }
    } else if (const auto& base = fragment.base_metadata_reply()) {
        return BaseReply{base->predictedphones(), base->f0s()};
    }
    return std::nullopt;
}

// A fragment of 1000 frames asks for 1003. The lower bound keeps a negative count from becoming a
// huge vector size in PaddedCurve.
int RequestFrames(const FragmentFeature& fragment) { return std::max(fragment.GetFrameCount() + kExtraFrames, 0); }

// n values: the reply's own, then its last value repeated; zeros when it has none.
std::vector<float> PaddedCurve(const FloatList& values, int n) {
    std::vector<float> curve(static_cast<size_t>(n), 0.0F);
    // With n = 8, five values are copied and the fifth fills the last three places; ten values are
    // cut to the first eight.
    const int copied = std::min(values.size(), n);
    std::copy_n(values.begin(), copied, curve.begin());
    if (values.size() > 0 && copied < n) {
        std::fill(curve.begin() + copied, curve.end(), values[values.size() - 1]);
    }
    return curve;
}

// The service names its phones by decimal phone id.
std::optional<int32_t> PhoneIdOf(const std::string& name) {
    int32_t id = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
    // from_chars stops at the first character it cannot use, so the end check is what rejects a
    // name like 12a; a number too large for int32_t comes back as an error.
    if (name.empty() || error != std::errc() || end != name.data() + name.size()) {
        return std::nullopt;
    }
    return id;
}

struct TimedPhone {
    int32_t id;
    int32_t start_frame;
    // Taken from the fragment's syllable, not from the phone id in the reply.
    bool of_silence;
};

void AppendPhones(const std::vector<TimedPhone>& phones, bool silence_as_sil,
                  google::protobuf::RepeatedPtrField<ZW::Singing::Phone>* out) {
    for (const TimedPhone& timed : phones) {
        auto* phone = out->Add();
        // With the flag set, a breath phone in a silent syllable goes out as silence; phones of
        // sung syllables keep their id whatever it is.
        phone->set_id(silence_as_sil && timed.of_silence && timed.id == kBreathPhoneId ? kSilencePhoneId : timed.id);
        phone->set_startframeindex(timed.start_frame);
    }
}

}  // namespace

// Copies notes and phone ids without a way to fail, which is why the addition and singing builders
// can ignore its result.
int FillScoreTemplateFragment(const std::shared_ptr<FragmentFeature>& fragment, ZW::Singing::Fragment* out) {
    const auto& syllables = fragment->syllables();
    // A fragment opening at frame -160 gets a shift of 160, so its first note goes to 0 and a note
    // at 40 goes to 200; one opening at 300 keeps its frames. Without a first note the origin
    // stays 0 and nothing moves.
    int32_t origin = 0;
    if (!syllables.isEmpty() && !syllables.first()->notes().isEmpty()) {
        origin = syllables.first()->notes().first()->start_frame();
    }
    // Frames count from the pattern start; only a fragment opening before the pattern is moved to 0.
    const int32_t shift = origin < 0 ? -origin : 0;
    for (const auto& syllable : syllables) {
        auto* out_syllable = out->add_syllables();
        for (const auto& note : syllable->notes()) {
            auto* out_note = out_syllable->add_notes();
            out_note->set_startframeindex(static_cast<float>(note->start_frame() + shift));
            out_note->set_pitch(note->pitch());
        }
        for (int32_t id : syllable->phone_ids()) {
            out_syllable->add_phoneids(id);
        }
    }
    return kBuilt;
}

// Walks the fragment's syllables and the reply's phones in step, then applies the user's consonant
// lengths. The phones are collected first and written at the end, so a failure adds none of them,
// and a syllable can still move the last phone of the one before it. Either output may be null.
int ConsonantMerge(const std::shared_ptr<FragmentFeature>& fragment, ZW::Singing::ParameterForMetadata* param,
                   ZW::Singing::SingingParameter* singing_param) {
    const std::optional<BaseReply> reply = BaseReplyOf(*fragment);
    if (!reply) {
        LOG(ERROR) << "zerlin::ConsonantMerge" << ", base reply is nullptr";
        return kNoBaseReply;
    }
    const PredictedPhones& predicted = reply->phones;
    const int available = predicted.size();
    auto start_frame_of = [&](int index) { return SecondToFrameRound(predicted[index].starttimeinsec()); };

    std::vector<TimedPhone> phones;
    const auto& syllables = fragment->syllables();
    // Index of the current syllable's first phone, in the reply and in `phones` alike, because one
    // entry is pushed for each reply phone.
    int a = 0;
    for (qsizetype k = 0; k < syllables.size() && a < available; ++k) {
        const SyllableFeature& syllable = *syllables[k];
        const int needed = syllable.IsSilence() ? 1 : kPhonesPerSungSyllable;
        // A reply cut short or naming phones by anything but their id cannot be timed: fail the build
        // rather than read past the reply or send made-up ids.
        if (a + needed > available) {
            LOG(ERROR) << "zerlin::ConsonantMerge" << ", base reply has " << available << " phones, syllable " << k
                       << " needs phones " << a << " to " << a + needed - 1;
            return kNoBaseReply;
        }
        for (int j = a; j < a + needed; ++j) {
            const std::optional<int32_t> id = PhoneIdOf(predicted[j].phonename());
            if (!id) {
                LOG(ERROR) << "zerlin::ConsonantMerge" << ", phone name is not a phone id: " << predicted[j].phonename();
                return kNoBaseReply;
            }
            // Tested before start_frame_of converts the time; the consonant step below then reads
            // times that have already passed.
            if (!IsFrameTime(predicted[j].starttimeinsec())) {
                LOG(ERROR) << "zerlin::ConsonantMerge" << ", phone " << j
                           << " has an unusable start time: " << predicted[j].starttimeinsec();
                return kNoBaseReply;
            }
            phones.push_back({*id, start_frame_of(j), syllable.IsSilence()});
        }
        const int32_t consonant = syllable.consonant_duration();
        // With the vowel at frame 160 and a consonant of 20, the initial starts at 140; a previous
        // vowel at 100 puts that syllable's last phone at (140 + 100) * 0.5 = 120.
        if (!syllable.IsSilence() && consonant >= 1) {
            // The initial starts `consonant` frames before the vowel; the previous sung syllable's last
            // phone moves to the middle between its vowel and that new start.
            const int32_t initial = start_frame_of(a + 1) - consonant;
            phones[static_cast<size_t>(a)].start_frame = initial;
            // A previous sung syllable has pushed three phones, so a - 1 and a - 2 exist and are
            // its last phone and its vowel. After a silence or breath, nothing before the initial
            // moves.
            if (k > 0 && !syllables[k - 1]->IsSilence()) {
                phones[static_cast<size_t>(a - 1)].start_frame =
                    static_cast<int32_t>((initial + start_frame_of(a - 2)) * 0.5);
            }
        }
        a += needed;
    }

    // For a rap fragment the metadata parameters get breaths as silences, while the singing
    // parameters below keep them as breaths.
    if (param != nullptr) {
        AppendPhones(phones, fragment->is_rap(), param->mutable_phones());
    }
    if (singing_param != nullptr) {
        AppendPhones(phones, false, singing_param->mutable_phones());
    }
    return kBuilt;
}

// Lays the user's pitch curve over the padded f0 of the reply, frame by frame, and writes the
// result to each output that is not null.
int MergePitch(const std::shared_ptr<FragmentFeature>& fragment, ZW::Singing::ParameterForMetadata* param,
               ZW::Singing::SingingParameter* singing_param) {
    const std::optional<BaseReply> reply = BaseReplyOf(*fragment);
    if (!reply) {
        LOG(ERROR) << "zerlin::MergePitch" << ", base reply is nullptr";
        return kNoBaseReply;
    }
    const int n = RequestFrames(*fragment);
    std::vector<float> f0 = PaddedCurve(reply->f0s, n);

    const QList<float> user = fragment->GetCurve(CurveContainer::kPitchCurve);
    const float lowest = PitchToHz(30);
    const float highest = PitchToHz(117);
    for (int i = 0; i < n && i < user.size(); ++i) {
        const float hz = user[i];
        // Values from key 30 to key 117, both included, replace the reply's. Lower ones leave the
        // reply's f0 without a log line, higher ones are logged and dropped, and frames past the
        // end of the user's curve keep the reply as well.
        if (hz >= lowest && hz <= highest) {
            f0[static_cast<size_t>(i)] = hz;
        } else if (hz > highest) {
            LOG(WARNING) << "Error user pitch " << hz << ", index " << i;
        }
    }

    for (float hz : f0) {
        if (param != nullptr) {
            param->add_f0(hz);
        }
        if (singing_param != nullptr) {
            // The singing parameters carry the pitch twice, as a natural logarithm and in Hz; the
            // metadata parameters take Hz alone.
            singing_param->add_logf0(std::log(hz));
            singing_param->add_orif0(hz);
        }
    }
    return kBuilt;
}

// No user curve is merged here. Unlike the phone and pitch mergers, this one writes to
// singing_param without a null test, so it must be set.
int MergeBreath(const std::shared_ptr<FragmentFeature>& fragment, ZW::Singing::SingingParameter* singing_param) {
    const auto& reply = fragment->addition_metadata_reply();
    if (!reply) {
        LOG(ERROR) << "zerlin::MergeBreath" << ", addition reply is nullptr";
        return kNoAdditionReply;
    }
    for (float value : PaddedCurve(reply->breath(), RequestFrames(*fragment))) {
        singing_param->add_apvalue(value);
    }
    return kBuilt;
}

int MergeEnergyValue(const std::shared_ptr<FragmentFeature>& fragment, ZW::Singing::SingingParameter* singing_param) {
    const auto& reply = fragment->addition_metadata_reply();
    if (!reply) {
        LOG(ERROR) << "zerlin::MergeEnergyValue" << ", addition reply is nullptr";
        return kNoAdditionReply;
    }
    const int n = RequestFrames(*fragment);
    std::vector<float> energy = PaddedCurve(reply->energy(), n);
    const QList<float> user = fragment->GetCurve(CurveContainer::kEnergyCurve);
    for (int i = 0; i < n && i < user.size(); ++i) {
        const float value = user[i];
        // A user value of 0 is valid and replaces the reply's energy, as 0.4 does; -1 keeps the
        // reply's silently, and 1.2 keeps it with a log line.
        if (value >= 0 && value <= 1) {
            energy[static_cast<size_t>(i)] = value;
        } else if (value > 1) {
            LOG(INFO) << "Error energy value " << value << ", index " << i;
        }
    }
    for (float value : energy) {
        singing_param->add_energyvalue(value);
    }
    return kBuilt;
}

// Built from the fragment alone, so it can be sent first; its reply supplies the phones and f0
// that the later requests of a fragment that is not rap read.
int CreateBaseMetadataRequest(ZW::Singing::SingingBaseMetadataRequest* request,
                              const std::shared_ptr<FragmentFeature>& fragment) {
    request->set_phonealignfontid(fragment->phone_align_model_id());
    request->set_pitchfontid(fragment->pitch_model_id());
    return FillScoreTemplateFragment(fragment, request->mutable_scoretemplate()->add_fragments());
}

// Sends one rap note per syllable, taken from its first note and timed in seconds instead of
// frames; further notes of the syllable are not sent, but all its phone ids are.
int CreateRapBaseMetadataRequest(ZW::Singing::RapMetadataRequest* request,
                                 const std::shared_ptr<FragmentFeature>& fragment) {
    request->set_fontid(fragment->phone_align_model_id());
    request->set_text(fragment->GetText());
    // Breaths are sent, "-sil-" syllables are not: the silence lengths stand for them.
    for (const auto& syllable : fragment->syllables()) {
        // The emptiness test guards the first() below.
        if (syllable->IsSil() || syllable->notes().isEmpty()) {
            continue;
        }
        const NoteFeature& note = *syllable->notes().first();
        auto* rap_note = request->add_rapnotes();
        rap_note->set_lyric(note.lyric());
        rap_note->set_starttimeinsec(note.start_time());
        rap_note->set_endtimeinsec(note.end_time());
        rap_note->set_tone(note.tone());
        rap_note->set_notepitch(note.pitch());
        rap_note->mutable_rapctrlinfo()->set_leftpitch(note.left_pitch());
        rap_note->mutable_rapctrlinfo()->set_rightpitch(note.right_pitch());
        for (int32_t id : syllable->phone_ids()) {
            rap_note->add_phoneids(id);
        }
    }
    request->set_headsilleninsec(fragment->head_silence());
    request->set_tailsilleninsec(fragment->tail_silence());
    request->set_isusingnotepitch(fragment->use_note_pitch());
    return kBuilt;
}

// Needs the base reply, or the rap reply for a rap fragment, and passes on the failure code when
// it is missing or unusable.
int CreateAdditionMetadataRequest(ZW::Singing::SingingAdditionMetadataRequest* request,
                                  const std::shared_ptr<FragmentFeature>& fragment) {
    request->set_energyfontid(fragment->energy_model_id());
    FillScoreTemplateFragment(fragment, request->mutable_scoretemplate()->add_fragments());
    auto* param = request->mutable_param();
    if (const int result = ConsonantMerge(fragment, param, nullptr); result != kBuilt) {
        return result;
    }
    // Must equal the number of f0 values MergePitch adds; both come from RequestFrames.
    param->set_framecount(RequestFrames(*fragment));
    return MergePitch(fragment, param, nullptr);
}

// The last request of the chain. Phones and pitch are merged before breath and energy, so a
// missing base reply is reported ahead of a missing addition reply, and the first failure ends the
// build.
int CreateSingingRequest(ZW::Singing::SingingRequest* request, const std::shared_ptr<FragmentFeature>& fragment) {
    request->set_fontname(fragment->wave_model_id());
    FillScoreTemplateFragment(fragment, request->mutable_scoretemplate()->add_fragments());
    request->set_isusingsingingparam(true);
    auto* param = request->mutable_singingparam();
    if (const int result = ConsonantMerge(fragment, nullptr, param); result != kBuilt) {
        return result;
    }
    param->set_framecount(RequestFrames(*fragment));
    if (const int result = MergePitch(fragment, nullptr, param); result != kBuilt) {
        return result;
    }
    if (const int result = MergeBreath(fragment, param); result != kBuilt) {
        return result;
    }
    return MergeEnergyValue(fragment, param);
}

}  // namespace zerlin
