#include "synthesis_standin/sung_voice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>

#include "synthesis_standin/syllable_bank.h"
#include "synthesis_standin/syllable_table.h"
#include "synthesis_standin/synthesis_answers.h"
#include "synthesis_standin/voice_dsp.h"

namespace zerlin::synthesis_standin {

namespace {

constexpr int kRate = SyllableAnalysis::kRate;
constexpr double kFramesPerSecond = 200.0;
constexpr double kLevelAtFullEnergy = 0.16;   // RMS of a vowel sung at energy 1
constexpr double kEnergyRampSeconds = 0.01;
constexpr double kJoinFrames = 3;   // envelopes of legato syllables blend over ±15 ms
constexpr double kHighestHarmonicHz = 10000;
constexpr double kSteadyFrames = 6;   // a vowel's first and last 30 ms keep the spoken pace
// Stop checks: each block takes well under a millisecond in a release build.
constexpr int kFramesBetweenStopChecks = 8;
constexpr int64_t kSamplesBetweenStopChecks = 4096;

struct TimedPhone {
    int32_t id;
    double frame;
};

// ---------------------------------------------------------------------------------------------
// From the request to timed syllables

std::vector<TimedPhone> PhonesOf(const ZW::Singing::SingingRequest& request) {
    std::vector<TimedPhone> phones;
    const auto& param = request.singingparam();
    if (request.isusingsingingparam() && param.phones_size() > 0) {
        for (const auto& phone : param.phones()) phones.push_back({phone.id(), static_cast<double>(phone.startframeindex())});
        return phones;
    }
    // No phones sent: those the metadata answer predicts for this score.
    ZW::Singing::SingingBaseMetadataRequest base;
    *base.mutable_scoretemplate() = request.scoretemplate();
    ZW::Singing::MetadataReply reply;
    synthesis_answers::AnswerBase(&base, &reply);
    for (const auto& phone : reply.predictedphones()) {
        phones.push_back({std::atoi(phone.phonename().c_str()), phone.starttimeinsec() * kFramesPerSecond});
    }
    return phones;
}

// How many of the sent phones each syllable takes: as the score lists them, else three per sung
// syllable (as the editor merges them), else read from the ids alone.
std::vector<int> GroupSizes(const ZW::Singing::ScoreTemplate& score, const std::vector<TimedPhone>& phones) {
    const auto count = static_cast<int>(phones.size());
    if (score.fragments_size() > 0) {
        std::vector<int> listed, merged;
        for (const auto& syllable : score.fragments(0).syllables()) {
            const bool silence = syllable.phoneids_size() > 0 && IsSilencePhone(syllable.phoneids(0));
            if (silence || syllable.phoneids_size() > 0) listed.push_back(silence ? 1 : syllable.phoneids_size());
            merged.push_back(silence ? 1 : 3);
        }
        for (const std::vector<int>* sizes : {&listed, &merged}) {
            int sum = 0;
            for (int size : *sizes) sum += size;
            if (sum == count) return *sizes;
        }
    }
    std::vector<int> sizes;
    for (int i = 0; i < count;) {
        int j = i + 1;
        if (!IsSilencePhone(phones[static_cast<size_t>(i)].id)) {
            while (j < count && j - i < 3 && !IsSilencePhone(phones[static_cast<size_t>(j)].id)) ++j;
        }
        sizes.push_back(j - i);
        i = j;
    }
    return sizes;
}

std::vector<TimedSyllable> SyllablesOf(const ZW::Singing::SingingRequest& request, int frames) {
    std::vector<TimedPhone> phones = PhonesOf(request);
    // Frames out of order or outside the fragment still give one syllable after another.
    double last = 0;
    for (TimedPhone& phone : phones) {
        phone.frame = std::clamp(std::isfinite(phone.frame) ? phone.frame : last, last, static_cast<double>(frames));
        last = phone.frame;
    }
    const std::vector<int> sizes = GroupSizes(request.scoretemplate(), phones);
    std::vector<TimedSyllable> syllables;
    size_t at = 0;
    for (int size : sizes) {
        const TimedPhone* first = &phones[at];
        TimedSyllable s;
        s.start = first->frame;
        if (IsSilencePhone(first->id)) {
            s.nucleus = s.coda = s.start;
        } else {
            const PhoneTriple ids{first->id, size > 1 ? first[1].id : 0, size > 2 ? first[2].id : 0};
            const std::string_view name = size >= 3 ? SyllableOfPhones(ids) : std::string_view();
            s.syllable = name.empty() ? std::string(kUnknownSyllable) : std::string(name);
            s.nucleus = size > 1 ? first[1].frame : s.start;
            s.coda = size > 2 ? first[2].frame : -1;   // placed once the end is known
        }
        syllables.push_back(s);
        at += static_cast<size_t>(size);
    }
    for (size_t k = 0; k < syllables.size(); ++k) {
        TimedSyllable& s = syllables[k];
        s.end = k + 1 < syllables.size() ? syllables[k + 1].start : frames;
        if (s.coda < 0) s.coda = s.nucleus + 0.75 * (s.end - s.nucleus);
        s.coda = std::clamp(s.coda, s.nucleus, s.end);
    }
    return syllables;
}

// ---------------------------------------------------------------------------------------------
// Source positions

// Where in the analysed syllable (a fractional frame) the sung frame t falls.
double SourceFrame(const TimedSyllable& s, const SyllableAnalysis& a, double t) {
    const double last = a.Frames() - 1;
    const auto linear = [](double t0, double t1, double s0, double s1, double t) {
        return t1 > t0 ? s0 + (s1 - s0) * (t - t0) / (t1 - t0) : s0;
    };
    if (t < s.nucleus) {
        const double sung = s.nucleus - s.start;
        const double spoken = a.nucleus;
        if (sung >= spoken) return std::max(0.0, t - (s.nucleus - spoken));   // a longer initial holds its start
        return linear(s.start, s.nucleus, 0, spoken, t);
    }
    if (t < s.coda) {
        const double sung = s.coda - s.nucleus;
        const double spoken = a.coda - a.nucleus;
        const double steady = std::min(kSteadyFrames, spoken / 3);
        if (sung < 2 * steady) return linear(s.nucleus, s.coda, a.nucleus, a.coda, t);
        // The vowel's onset and its glide into the coda keep their pace; the middle stretches or
        // shrinks. Fast formant moves would bend the heard pitch.
        if (t < s.nucleus + steady) return a.nucleus + (t - s.nucleus);
        if (t >= s.coda - steady) return a.coda - (s.coda - t);
        return linear(s.nucleus + steady, s.coda - steady, a.nucleus + steady, a.coda - steady, t);
    }
    return std::min(last, linear(s.coda, s.end, a.coda, a.Frames(), t));
}

struct FrameSource {
    dsp::LogSpectrum envelope;
    double level = 0;
    double aperiodicity = 1;
    double balance = 0;
};

void Blend(FrameSource& into, const FrameSource& other, double weight) {
    for (size_t k = 0; k < into.envelope.size(); ++k) {
        into.envelope[k] = static_cast<float>((1 - weight) * into.envelope[k] + weight * other.envelope[k]);
    }
    into.level = (1 - weight) * into.level + weight * other.level;
    into.aperiodicity = (1 - weight) * into.aperiodicity + weight * other.aperiodicity;
    // A silent frame has none: the other's holds.
    if (!std::isfinite(into.balance)) {
        into.balance = other.balance;
    } else if (std::isfinite(other.balance)) {
        into.balance = (1 - weight) * into.balance + weight * other.balance;
    }
}

FrameSource FrameOf(const SyllableAnalysis& a, int i) {
    const auto k = static_cast<size_t>(i);
    return {a.envelope[k], a.level[k], a.aperiodicity[k], a.balance[k]};
}

FrameSource SourceAt(const TimedSyllable& s, const SyllableAnalysis& a, double t) {
    const double position = std::clamp(SourceFrame(s, a, std::clamp(t, s.start, s.end)), 0.0, a.Frames() - 1.0);
    const int i = static_cast<int>(position);
    const int j = std::min(i + 1, a.Frames() - 1);
    FrameSource out = FrameOf(a, i);
    Blend(out, FrameOf(a, j), position - i);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Per-frame voice controls

struct Controls {
    dsp::Coefficients reflection{};
    double harmonic = 0;        // excitation amplitudes, already scaled for the filter's gain: of the
    double harmonic_high = 0;   // harmonics below dsp::kBalanceHz, of those above, of the noise
    double noise = 0;
    double f0 = 0;
    double loudness = 0;   // the requested part, followed through 10 ms ramps
};

uint32_t NextNoise(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
VoiceStyle VoiceOf(std::string_view font_name) {
    // The local REST stand-in's singers: two women (one of them the rapper) and two men.
    if (font_name == "lumi") return {1.2, 0.02, false};
    if (font_name == "vesper") return {1.17, 0.06, true};
    if (font_name == "orin") return {1.0, 0.01, false};
    if (font_name == "tarn") return {0.95, 0.015, false};
    return {};
}

SungScore ScoreOf(const ZW::Singing::SingingRequest& request, float default_energy) {
    SungScore score;
    const auto& param = request.singingparam();
    const bool use_param = request.isusingsingingparam() && param.framecount() > 0;
    score.frames = use_param ? param.framecount() : synthesis_answers::FrameCount(request.scoretemplate());
    score.f0 = synthesis_answers::F0FromNotes(request.scoretemplate(), score.frames);
    score.energy.assign(score.f0.size(), default_energy);
    score.breath.assign(score.f0.size(), 0.0F);
    if (use_param) {
        for (int i = 0; i < score.frames; ++i) {
            const auto k = static_cast<size_t>(i);
            if (i < param.orif0_size()) score.f0[k] = param.orif0(i);
            if (i < param.energyvalue_size()) score.energy[k] = param.energyvalue(i);
            if (i < param.apvalue_size()) score.breath[k] = param.apvalue(i);
        }
    }
    // The curves may hold anything: a NaN would silence the rest of the fragment in the filters,
    // a pitch near 0 would ask for millions of harmonics.
    for (float& f : score.f0) {
        f = !(f >= kLowestF0) ? 0.0F : std::min(f, kHighestF0);
    }
    for (std::vector<float>* curve : {&score.energy, &score.breath}) {
        for (float& value : *curve) value = std::isfinite(value) ? std::clamp(value, 0.0F, 1.0F) : 0.0F;
    }
    score.syllables = SyllablesOf(request, score.frames);
    return score;
}

std::vector<float> SingSyllables(const SungScore& score, const VoiceStyle& style, SyllableBank& bank, int sample_rate,
                                 const StopCheck& stop) {
    const int frames = std::max(score.frames, 0);
    const int64_t out_count = synthesis_answers::WaveSamplesBefore(frames, sample_rate);
    const auto stopped = [&stop] { return stop && stop(); };
    std::vector<std::shared_ptr<const SyllableAnalysis>> analyses;
    for (const TimedSyllable& s : score.syllables) {
        // A syllable not analysed yet takes espeak-ng a few milliseconds.
        if (stopped()) return {};
        analyses.push_back(s.syllable.empty() ? nullptr : bank.Get(s.syllable));
        if (!s.syllable.empty() && !analyses.back()) return {};
    }
    const auto at = [](const std::vector<float>& v, int i) { return i >= 0 && i < static_cast<int>(v.size()) ? static_cast<double>(v[static_cast<size_t>(i)]) : 0.0; };

    // Controls at the start of every frame, and one past the last.
    std::vector<Controls> controls(static_cast<size_t>(frames) + 1);
    size_t k = 0;
    for (int t = 0; t <= frames; ++t) {
        if (t % kFramesBetweenStopChecks == 0 && stopped()) return {};
        while (k + 1 < score.syllables.size() && score.syllables[k + 1].start <= t) ++k;
        Controls& c = controls[static_cast<size_t>(t)];
        if (score.syllables.empty() || t < score.syllables[0].start || !analyses[k] || t == frames) continue;
        const TimedSyllable& s = score.syllables[k];
        const SyllableAnalysis& a = *analyses[k];
        FrameSource source = SourceAt(s, a, t);
        // Legato: the envelope slides from the syllable before across the join.
        if (k > 0 && analyses[k - 1] && t < s.start + kJoinFrames) {
            const double weight = 0.5 + (t - s.start) / (2 * kJoinFrames);
            FrameSource before = SourceAt(score.syllables[k - 1], *analyses[k - 1], t);
            Blend(before, source, weight);
            source = before;
        } else if (k + 1 < score.syllables.size() && analyses[k + 1] && t >= s.end - kJoinFrames) {
            const double weight = 0.5 - (s.end - t) / (2 * kJoinFrames);
            Blend(source, SourceAt(score.syllables[k + 1], *analyses[k + 1], t), weight);
        }
        const bool initial = t < s.nucleus;
        double f0 = at(score.f0, t);
        if (f0 <= 0 && initial && source.aperiodicity < 0.5) {
            // A voiced initial before its note sings at the note's pitch.
            for (int u = t + 1; u < static_cast<int>(s.end) && f0 <= 0; ++u) f0 = at(score.f0, u);
        }
        double energy = std::clamp(at(score.energy, t), 0.0, 1.0);
        if (initial) energy = std::max(energy, std::clamp(at(score.energy, static_cast<int>(std::ceil(s.nucleus))), 0.0, 1.0));
        double level = source.level;
        if (style.speech_like) {
            const double sustain = t - (s.nucleus + 16);
            if (sustain > 0 && s.end > s.nucleus + 16) level *= 1.0 - 0.5 * sustain / (s.end - s.nucleus - 16);
        }
        const double breath = std::clamp(0.5 * at(score.breath, t) + style.breathiness, 0.0, 1.0);
        const double noise_share = 1.0 - (1.0 - source.aperiodicity) * (1.0 - breath);
        dsp::PowerSpectrum response;
        // The singer's warp is a vocal tract's length, sounding in what it voices: the noise of an
        // initial keeps the spectrum it has in the speech.
        const double warp = initial ? 1 + (style.formant_warp - 1) * (1 - source.aperiodicity) : style.formant_warp;
        dsp::FitWarped(source.envelope, warp, source.balance, c.reflection, response);
        // Each part is scaled by its own power through the filter, so a voice keeps its loudness
        // whether or not its harmonics meet the formants.
        const double noise_power = dsp::NoisePower(response, kRate);
        const dsp::HarmonicPowers harmonic_power = dsp::HarmonicPower(response, kRate, f0, kHighestHarmonicHz);
        c.f0 = f0;
        const double harmonic_total = harmonic_power.low + harmonic_power.high;
        if (f0 > 0 && harmonic_total > 0) {
            // The harmonics below and above the split each carry the share of the voice's power that
            // they carry in the speech: few harmonics sample the formants unevenly, and would
            // otherwise tilt the voice with the pitch.
            double high_share = harmonic_power.high / harmonic_total;
            if (std::isfinite(source.balance) && harmonic_power.low > 0 && harmonic_power.high > 0) {
                high_share = 1.0 / (1.0 + std::exp(-source.balance));
            }
            const double power = (1.0 - noise_share) * level * level;
            c.harmonic = harmonic_power.low > 0 ? std::sqrt(power * (1 - high_share) / harmonic_power.low) : 0.0;
            c.harmonic_high = harmonic_power.high > 0 ? std::sqrt(power * high_share / harmonic_power.high) : 0.0;
        }
        // A rest inside a syllable is silent; an unvoiced initial sounds before its note.
        c.noise = (f0 > 0 || initial) && noise_power > 0 ? std::sqrt(noise_share / noise_power) * level : 0.0;
        c.loudness = kLevelAtFullEnergy * energy;
    }

    // The voice at espeak-ng's rate, then doubled.
    const int64_t count = out_count * kRate / std::max(sample_rate, 1) + 2;
    std::vector<double> voice(static_cast<size_t>(count));
    dsp::Lattice lattice;
    dsp::Coefficients k_now{};
    const double step = 1.0 / (kEnergyRampSeconds * kRate);
    double loudness = 0, phase = 0, deemphasis = 0, dc_in = 0, dc_out = 0;
    bool period_started = true;
    uint32_t noise_state = 0x9E3779B9u;   // fixed: the same request always gives the same bytes
    for (int64_t n = 0; n < count; ++n) {
        if (n % kSamplesBetweenStopChecks == 0 && stopped()) return {};
        const double position = static_cast<double>(n) * kFramesPerSecond / kRate;
        const int i = std::min(static_cast<int>(position), frames);
        const int j = std::min(i + 1, frames);
        const double w = std::min(position - i, 1.0);
        const Controls& a = controls[static_cast<size_t>(i)];
        const Controls& b = controls[static_cast<size_t>(j)];
        const double target = (1 - w) * a.loudness + w * b.loudness;
        loudness += std::clamp(target - loudness, -step * kLevelAtFullEnergy, step * kLevelAtFullEnergy);
        double f0 = a.f0 > 0 && b.f0 > 0 ? (1 - w) * a.f0 + w * b.f0 : (a.f0 > 0 ? a.f0 : b.f0);
        const double harmonic_amp = (1 - w) * a.harmonic + w * b.harmonic;
        const double harmonic_high = (1 - w) * a.harmonic_high + w * b.harmonic_high;
        // A voiced stretch changes its filter once a period, as its pulse starts: a filter moving
        // within the period would bend the heard pitch wherever the formants move fast.
        const bool voiced = f0 > 0 && (harmonic_amp > 0 || harmonic_high > 0);
        if (!voiced || period_started) {
            for (size_t m = 0; m < k_now.size(); ++m) k_now[m] = static_cast<float>((1 - w) * a.reflection[m] + w * b.reflection[m]);
        }
        period_started = false;
        double excitation = 0;
        if (voiced) {
            // Sums of the first n harmonics, cos(h * angle) for h = 1 … n, in closed form.
            const int harmonics = std::max(1, static_cast<int>(kHighestHarmonicHz / f0));
            const int below = std::min(harmonics, dsp::HarmonicsBelowBalance(f0));
            const double half = std::numbers::pi * phase;   // half the phase angle
            const double s = std::sin(half);
            const auto sum = [&](int n) {
                return n == 0 ? 0.0 : std::abs(s) < 1e-9 ? n : std::sin((2 * n + 1) * half) / (2 * s) - 0.5;
            };
            const double low = sum(below);
            excitation += std::sqrt(2.0 / harmonics) * (harmonic_amp * low + harmonic_high * (sum(harmonics) - low));
        }
        if (f0 > 0) {
            phase += f0 / kRate;
            period_started = phase >= 1.0;
            phase -= std::floor(phase);
        }
        const double noise_amp = (1 - w) * a.noise + w * b.noise;
        const double white = (static_cast<double>(NextNoise(noise_state)) / 4294967296.0 * 2 - 1) * std::sqrt(3.0);
        excitation += noise_amp * white;
        const double shaped = lattice.Process(excitation * loudness, k_now);
        deemphasis = shaped + dsp::kEmphasis * deemphasis;
        // A DC blocker: the de-emphasis lifts the noise's lowest frequencies.
        dc_out = deemphasis - dc_in + 0.995 * dc_out;
        dc_in = deemphasis;
        voice[static_cast<size_t>(n)] = dc_out;
    }
    std::vector<float> out(static_cast<size_t>(out_count));
    if (sample_rate == 2 * kRate) {
        for (int64_t o = 0; o < out_count; o += kSamplesBetweenStopChecks) {
            if (stopped()) return {};
            dsp::Upsample2(voice, o, std::min(out_count, o + kSamplesBetweenStopChecks), out.data());
        }
        return out;
    }
    // Any other rate: linear interpolation, good enough for a preview.
    for (int64_t o = 0; o < out_count; ++o) {
        const double x = static_cast<double>(o) * kRate / sample_rate;
        const auto i = std::min(static_cast<int64_t>(x), count - 1);
        const auto j = std::min(i + 1, count - 1);
        out[static_cast<size_t>(o)] = static_cast<float>(voice[static_cast<size_t>(i)] + (x - static_cast<double>(i)) * (voice[static_cast<size_t>(j)] - voice[static_cast<size_t>(i)]));
    }
    return out;
}

}  // namespace zerlin::synthesis_standin
