#include "synthesis_standin/synthesis_answers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace zerlin::synthesis_answers {

namespace {

using ZW::Singing::ScoreTemplate;

constexpr int kFramesPerSecond = 200;
constexpr int kTailFrames = 60;        // 0.3 s after the last syllable starts
constexpr int kConsonantFrames = 6;    // a predicted initial starts this many frames before its vowel
constexpr float kVoicedEnergy = 0.6F;
constexpr float kSilentEnergy = 0.05F;

bool IsSilencePhone(int id) { return id == 3 || id == 4; }

struct TimedNote {
    float frame;   // from the first syllable's first note
    int pitch;
};

// Every note of the score's first fragment, with frames made relative to its first note.
std::vector<TimedNote> NotesOf(const ScoreTemplate& score) {
    std::vector<TimedNote> notes;
    if (score.fragments_size() == 0) {
        return notes;
    }
    float origin = 0;
    bool have_origin = false;
    for (const auto& syllable : score.fragments(0).syllables()) {
        for (const auto& note : syllable.notes()) {
            if (!have_origin) {
                origin = note.startframeindex();
                have_origin = true;
            }
            notes.push_back({note.startframeindex() - origin, note.pitch()});
        }
    }
    return notes;
}

}  // namespace

std::vector<float> F0FromNotes(const ScoreTemplate& score, int frames) {
    const std::vector<TimedNote> notes = NotesOf(score);
    std::vector<float> f0(static_cast<size_t>(std::max(frames, 0)), 0.0F);
    size_t current = 0;
    for (int i = 0; i < frames && !notes.empty(); ++i) {
        while (current + 1 < notes.size() && notes[current + 1].frame <= static_cast<float>(i)) {
            ++current;
        }
        if (notes[current].frame <= static_cast<float>(i)) {
            f0[static_cast<size_t>(i)] = PitchToF0(notes[current].pitch);
        }
    }
    return f0;
}

namespace {

std::string PhoneName(int phone_id) { return std::to_string(phone_id); }

void AddPhone(google::protobuf::RepeatedPtrField<ZW::Singing::PredictedPhone>* phones, int id, float seconds) {
    auto* phone = phones->Add();
    phone->set_phonename(PhoneName(id));
    phone->set_starttimeinsec(seconds);
}

// Places a syllable's phones from `start` to `next` (frames): a lone phone at the start; otherwise
// the initial slightly before the start, the vowel at it, further phones spread towards `next`.
void PlaceSyllablePhones(google::protobuf::RepeatedPtrField<ZW::Singing::PredictedPhone>* out,
                         const google::protobuf::RepeatedField<int32_t>& ids, float start, float next,
                         float& last_start) {
    const int count = ids.size();
    for (int j = 0; j < count; ++j) {
        float frame = start;
        if (count > 1 && j == 0) {
            frame = std::max(last_start + 1.0F, start - static_cast<float>(kConsonantFrames));
            frame = std::min(frame, start);
        } else if (j > 1) {
            frame = start + (next - start) * static_cast<float>(j - 1) / static_cast<float>(count - 1);
        }
        AddPhone(out, ids[j], frame / kFramesPerSecond);
        last_start = frame;
    }
}

void FillMetadataCurves(const ScoreTemplate& score, int frames, const std::vector<float>* f0_override,
                        ZW::Singing::MetadataReply* reply) {
    const std::vector<float> f0 = F0FromNotes(score, frames);
    for (int i = 0; i < frames; ++i) {
        const size_t k = static_cast<size_t>(i);
        const float value = (f0_override != nullptr && k < f0_override->size()) ? (*f0_override)[k] : f0[k];
        const bool voiced = value > 0;
        reply->add_energy(voiced ? kVoicedEnergy : kSilentEnergy);
        reply->add_pows(voiced ? 0.5F : 0.0F);
        reply->add_breath(voiced ? 0.02F : 0.1F);
        reply->add_falsetto(0.0F);
    }
}

void AppendLittleEndian(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
int FrameCount(const ScoreTemplate& score) {
    if (score.fragments_size() == 0 || score.fragments(0).syllables_size() == 0) {
        return 0;
    }
    const auto& syllables = score.fragments(0).syllables();
    if (syllables[0].notes_size() == 0) {
        return 0;
    }
    const float origin = syllables[0].notes(0).startframeindex();
    float last = origin;
    for (const auto& syllable : syllables) {
        if (syllable.notes_size() > 0) {
            last = syllable.notes(0).startframeindex();
        }
    }
    return static_cast<int>(std::lround(last - origin)) + kTailFrames + 1;
}

float PitchToF0(int pitch) {
    if (pitch <= 0) {
        return 0.0F;
    }
    return static_cast<float>(440.0 * std::pow(2.0, (pitch - 69) / 12.0));
}

int64_t WaveSamplesBefore(int64_t frame, int sample_rate) {
    // Exact integer rounding (halves up) of frame * rate / 200.
    return (frame * sample_rate * 2 + kFramesPerSecond) / (2 * kFramesPerSecond);
}

std::string WavFile(const std::vector<float>& samples, int sample_rate) {
    const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
    std::string wav;
    wav.reserve(44 + data_bytes);
    wav += "RIFF";
    AppendLittleEndian(wav, 36 + data_bytes, 4);
    wav += "WAVEfmt ";
    AppendLittleEndian(wav, 16, 4);   // fmt chunk size
    AppendLittleEndian(wav, 1, 2);    // PCM
    AppendLittleEndian(wav, 1, 2);    // mono
    AppendLittleEndian(wav, static_cast<uint32_t>(sample_rate), 4);
    AppendLittleEndian(wav, static_cast<uint32_t>(sample_rate * 2), 4);
    AppendLittleEndian(wav, 2, 2);    // block align
    AppendLittleEndian(wav, 16, 2);   // bits per sample
    wav += "data";
    AppendLittleEndian(wav, data_bytes, 4);
    for (const float sample : samples) {
        const double clipped = std::clamp(static_cast<double>(sample), -1.0, 1.0);
        const auto pcm = static_cast<int16_t>(std::lround(clipped * 32767.0));
        AppendLittleEndian(wav, static_cast<uint16_t>(pcm), 2);
    }
    return wav;
}

std::string MakeWav(const std::vector<float>& f0_per_frame, int sample_rate) {
    const auto frames = static_cast<int64_t>(f0_per_frame.size());
    std::vector<float> samples;
    samples.reserve(static_cast<size_t>(WaveSamplesBefore(frames, sample_rate)));
    // Phase runs on across frames so pitch changes do not click.
    double phase = 0;
    for (int64_t frame = 0; frame < frames; ++frame) {
        const float f0 = f0_per_frame[static_cast<size_t>(frame)];
        const int64_t count = WaveSamplesBefore(frame + 1, sample_rate) - WaveSamplesBefore(frame, sample_rate);
        for (int64_t n = 0; n < count; ++n) {
            double value = 0;
            if (f0 > 0) {
                value = 0.3 * std::sin(phase);
                phase += 2.0 * std::numbers::pi * f0 / sample_rate;
            }
            samples.push_back(static_cast<float>(value));
        }
    }
    return WavFile(samples, sample_rate);
}

// ---------------------------------------------------------------------------------------------
void AnswerRap(const ZW::Singing::RapMetadataRequest* request, ZW::Singing::RapMetadataReply* reply) {
    if (request->rapnotes_size() == 0) {
        return;
    }
    // Reply times count from the opening silence, which ends where the first rap note starts.
    const float origin = request->rapnotes(0).starttimeinsec() - request->headsilleninsec();
    float last_frame = -1.0F;
    if (request->headsilleninsec() > 0) {
        AddPhone(reply->mutable_predictedphones(), 3, 0.0F);
        reply->add_ctrlinfos();
        last_frame = 0.0F;
    }
    struct Span { float start, end, left, right; };
    std::vector<Span> spans;
    for (const auto& note : request->rapnotes()) {
        const float start = note.starttimeinsec() - origin;
        const float end = std::max(start, note.endtimeinsec() - origin);
        PlaceSyllablePhones(reply->mutable_predictedphones(), note.phoneids(), start * kFramesPerSecond,
                            end * kFramesPerSecond, last_frame);
        const float fallback = PitchToF0(note.notepitch());
        auto* ctrl = reply->add_ctrlinfos();
        ctrl->set_leftpitch(note.rapctrlinfo().leftpitch() > 0 ? note.rapctrlinfo().leftpitch() : fallback);
        ctrl->set_rightpitch(note.rapctrlinfo().rightpitch() > 0 ? note.rapctrlinfo().rightpitch() : fallback);
        spans.push_back({start, end, ctrl->leftpitch(), ctrl->rightpitch()});
    }
    const float tail_start = spans.back().end;
    AddPhone(reply->mutable_predictedphones(), 3, tail_start);
    reply->add_ctrlinfos();

    const int frames = static_cast<int>(std::lround((tail_start + request->tailsilleninsec()) * kFramesPerSecond)) + 1;
    for (int i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i) / kFramesPerSecond;
        float f0 = 0;
        for (const Span& span : spans) {
            if (t >= span.start && t < span.end) {
                f0 = span.left + (span.right - span.left) * (t - span.start) / (span.end - span.start);
                break;
            }
        }
        reply->add_f0s(f0);
    }
}

void AnswerBase(const ZW::Singing::SingingBaseMetadataRequest* request, ZW::Singing::MetadataReply* reply) {
    const ScoreTemplate& score = request->scoretemplate();
    if (score.fragments_size() == 0) {
        return;
    }
    const auto& syllables = score.fragments(0).syllables();
    float origin = 0;
    bool have_origin = false;
    float last_frame = -1.0F;
    for (int k = 0; k < syllables.size(); ++k) {
        const auto& syllable = syllables[k];
        if (syllable.notes_size() == 0) {
            continue;
        }
        if (!have_origin) {
            origin = syllable.notes(0).startframeindex();
            have_origin = true;
        }
        const float start = syllable.notes(0).startframeindex() - origin;
        float next = start + kTailFrames;
        if (k + 1 < syllables.size() && syllables[k + 1].notes_size() > 0) {
            next = syllables[k + 1].notes(0).startframeindex() - origin;
        }
        // A silence or breath is one phone, whatever the request lists.
        if (syllable.phoneids_size() > 0 && IsSilencePhone(syllable.phoneids(0))) {
            AddPhone(reply->mutable_predictedphones(), syllable.phoneids(0), start / kFramesPerSecond);
            last_frame = start;
        } else {
            PlaceSyllablePhones(reply->mutable_predictedphones(), syllable.phoneids(), start, next, last_frame);
        }
    }
    for (float f0 : F0FromNotes(score, FrameCount(score))) {
        reply->add_f0s(f0);
    }
}

void AnswerAddition(const ZW::Singing::SingingAdditionMetadataRequest* request,
                    ZW::Singing::MetadataReply* reply) {
    const auto& param = request->param();
    const int frames = param.framecount() > 0 ? param.framecount() : FrameCount(request->scoretemplate());
    const std::vector<float> f0(param.f0().begin(), param.f0().end());
    FillMetadataCurves(request->scoretemplate(), frames, f0.empty() ? nullptr : &f0, reply);
}

}  // namespace zerlin::synthesis_answers
