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

// How long each initial lasts, in ms: espeak-ng's own consonant lengths at its default rate, keyed
// by the editor's initial phone ids (a medial-coloured initial, "bi" or "zhu", takes its consonant's).
// A constant table, so the test fake and the stand-in answer alike without asking espeak-ng.
struct InitialLength {
    int id;
    int ms;
};
constexpr InitialLength kInitialLengths[] = {
    {20, 78},  {21, 78},  {22, 78},      // b bi bu
    {23, 156}, {26, 156},                // c cu
    {24, 152}, {25, 152},                // ch chu
    {27, 64},  {30, 64},  {31, 64},      // d di du
    {44, 98},  {46, 98},                 // f fu
    {47, 73},  {52, 73},                 // g gu
    {53, 131}, {55, 131},                // h hu
    {68, 144}, {69, 144},                // ji jv
    {70, 119}, {72, 119},                // k ku
    {73, 103}, {74, 103}, {75, 103}, {76, 103},   // l li lu lv
    {77, 108}, {78, 108}, {79, 108},     // m mi mu
    {80, 107}, {85, 107}, {89, 107}, {90, 107},   // n ni nu nv
    {96, 98},  {98, 98},  {99, 98},      // p pi pu
    {100, 176}, {101, 176},              // qi qv
    {102, 86}, {104, 86},                // r ru
    {105, 95}, {109, 95},                // s su
    {106, 117}, {107, 117},              // sh shu
    {110, 95}, {112, 95}, {115, 95},     // t ti tu
    {125, 108},                          // wu
    {126, 146}, {127, 146},              // xi xv
    {128, 95}, {129, 95},                // yi yv
    {130, 135}, {133, 135},              // z zu
    {131, 141}, {132, 141},              // zh zhu
};
constexpr float kUnknownInitialFrames = 6;   // 30 ms: vowel onsets ("ga") and phones of no syllable
constexpr float kLongestInitialFrames = 20;  // 100 ms
constexpr float kLateCodaFrames = 30;        // a coda starts at least 150 ms before the next consonant

float InitialFrames(int id) {
    for (const InitialLength& length : kInitialLengths) {
        if (length.id == id) return static_cast<float>(length.ms) * kFramesPerSecond / 1000.0F;
    }
    return kUnknownInitialFrames;
}

// One syllable to place: its note starts at `start` and it lasts until `next` (frames).
struct SyllableSpan {
    const google::protobuf::RepeatedField<int32_t>* ids;
    float start;
    float next;
    bool silence;   // one phone at the start, whatever the ids
};

// Places every syllable's phones: the initial before its note by its own length (at most 100 ms and,
// after a sung note, a quarter of that note), the vowel at the note, the coda late (three quarters
// of the way to the next consonant, or 150 ms before it when that is later) and further phones
// spread after it. Start times never go backwards.
void PlaceSyllables(google::protobuf::RepeatedPtrField<ZW::Singing::PredictedPhone>* out,
                    const std::vector<SyllableSpan>& spans, float last_start) {
    std::vector<float> first(spans.size());
    float floor = last_start;
    for (size_t k = 0; k < spans.size(); ++k) {
        const SyllableSpan& s = spans[k];
        first[k] = s.start;
        if (!s.silence && s.ids->size() > 1) {
            float length = std::min(InitialFrames((*s.ids)[0]), kLongestInitialFrames);
            if (k > 0 && !spans[k - 1].silence) length = std::min(length, (s.start - spans[k - 1].start) / 4.0F);
            first[k] = std::min(std::max(floor + 1.0F, s.start - length), s.start);
        }
        floor = std::max(first[k], s.start);
    }
    last_start = -1.0F;
    for (size_t k = 0; k < spans.size(); ++k) {
        const SyllableSpan& s = spans[k];
        const int count = s.silence ? 1 : s.ids->size();
        const float next_consonant = k + 1 < spans.size() ? std::min(s.next, first[k + 1]) : s.next;
        const float coda = std::clamp(std::max(s.start + 0.75F * (next_consonant - s.start), next_consonant - kLateCodaFrames),
                                      s.start, std::max(s.start, next_consonant));
        for (int j = 0; j < count; ++j) {
            float frame = s.start;
            if (count > 1 && j == 0) {
                frame = first[k];
            } else if (j >= 2) {
                frame = coda + (std::max(coda, next_consonant) - coda) * static_cast<float>(j - 2) / static_cast<float>(count - 2);
            }
            frame = std::max(frame, last_start);
            AddPhone(out, s.silence ? (*s.ids)[0] : (*s.ids)[j], frame / kFramesPerSecond);
            last_start = frame;
        }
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
double RapFrames(const ZW::Singing::RapMetadataRequest& request) {
    if (request.rapnotes_size() == 0) {
        return 0;
    }
    // Times count from the opening silence, which ends where the first rap note starts; the
    // closing silence starts where the last note ends.
    const double origin = static_cast<double>(request.rapnotes(0).starttimeinsec()) - request.headsilleninsec();
    const auto& last = request.rapnotes(request.rapnotes_size() - 1);
    const double end = std::max(last.starttimeinsec(), last.endtimeinsec()) - origin;
    return (end + request.tailsilleninsec()) * kFramesPerSecond + 1;
}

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
    std::vector<SyllableSpan> placed;
    for (const auto& note : request->rapnotes()) {
        const float start = note.starttimeinsec() - origin;
        const float end = std::max(start, note.endtimeinsec() - origin);
        placed.push_back({&note.phoneids(), start * kFramesPerSecond, end * kFramesPerSecond, false});
        const float fallback = PitchToF0(note.notepitch());
        auto* ctrl = reply->add_ctrlinfos();
        ctrl->set_leftpitch(note.rapctrlinfo().leftpitch() > 0 ? note.rapctrlinfo().leftpitch() : fallback);
        ctrl->set_rightpitch(note.rapctrlinfo().rightpitch() > 0 ? note.rapctrlinfo().rightpitch() : fallback);
        spans.push_back({start, end, ctrl->leftpitch(), ctrl->rightpitch()});
    }
    // Placed after the ctrl infos were added: the phones come first in the reply either way.
    PlaceSyllables(reply->mutable_predictedphones(), placed, last_frame);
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
    std::vector<SyllableSpan> spans;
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
        const bool silence = syllable.phoneids_size() > 0 && IsSilencePhone(syllable.phoneids(0));
        spans.push_back({&syllable.phoneids(), start, next, silence});
    }
    PlaceSyllables(reply->mutable_predictedphones(), spans, -1.0F);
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
