/*
 * Has espeak-ng speak pinyin syllables and measures each recording frame by frame: spectral
 * envelope, loudness, noisiness and spectral balance, with marks where the vowel and the coda
 * begin. Get serves results from a cache; on a miss, Analyse speaks the syllable through
 * SpeakLocked, OnSynth collects the audio and phoneme events, and AnalyseSpeech measures them.
 * espeak_mutex_ lets one thread at a time use the library, and cache_mutex_ guards the map. Where
 * both are held, espeak_mutex_ is taken first. A background thread can fill the cache ahead of use
 * through the same Get.
 */
#include "synthesis_standin/syllable_bank.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <set>

#include "synthesis_standin/syllable_table.h"

namespace zerlin::synthesis_standin {

namespace {

// Not necessarily whole: at 22050 Hz it is 110.25 samples, so frame positions are computed in
// floating point and rounded last.
constexpr double kHop = SyllableAnalysis::kRate / 200.0;   // samples per 5 ms frame
constexpr int kWindow = dsp::kFftSize;
constexpr int kKeptClosureFrames = 4;   // a stop's silent closure is cut to 20 ms

bool IsConsonant(std::string_view name) {
    // Tables of this file are never destroyed: the warm-up thread may outlive static destruction.
    static const std::set<std::string_view>& consonants = *new std::set<std::string_view>{
        "p", "t", "k", "ph", "th", "kh", "ts", "tsh", "ts.", "ts.h", "tS;", "tS;h", "s", "s.", "S;",
        "f", "X", "x", "h", "m", "n", "l", "z.", "z", "r"};
    return consonants.contains(name);
}

bool IsGlide(std::string_view name) { return name == "w" || name == "j"; }
bool IsNasal(std::string_view name) { return name == "n" || name == "N"; }

// A vowel phoneme that starts on the medial the editor counts with the initial ("iA" of liang).
bool StartsWithMedial(std::string_view name) {
    // A plain "i", "u" or "y" is the whole vowel, hence the length test; "i." and "i[" are
    // excluded although they are two characters long.
    return name.size() >= 2 && (name[0] == 'i' || name[0] == 'u' || name[0] == 'y') && name != "i." &&
           name != "i[";
}

// Normalised correlation of the signal around centre with itself lag samples later: near 1 when
// lag is a period, near 0 for noise. The span is at most 512 samples and is clipped to the
// recording; last leaves room for lag, so n + lag stays in range. Silence or an empty span gives
// 0.
double Nccf(const std::vector<double>& x, int64_t centre, int lag) {
    const int64_t first = std::max<int64_t>(0, centre - 256);
    const int64_t last = std::min<int64_t>(static_cast<int64_t>(x.size()), centre + 256) - lag;
    double xy = 0, xx = 0, yy = 0;
    for (int64_t n = first; n < last; ++n) {
        const double a = x[static_cast<size_t>(n)];
        const double b = x[static_cast<size_t>(n + lag)];
        xy += a * b;
        xx += a * a;
        yy += b * b;
    }
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
}

// Takes a copy because nth_element reorders it. An even count yields the upper of the two middle
// values, and an empty list yields 0, which the caller treats as having no reference.
double Median(std::vector<float> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

}  // namespace

// First places the syllable's marks from the phoneme events, then measures overlapping windows one
// hop apart, and finally normalises the loudness and trims a leading closure. The result stays
// empty when no phoneme was spoken or the speech has no length, which Analyse turns into a null
// pointer.
SyllableAnalysis AnalyseSpeech(const std::vector<int16_t>& samples, const std::vector<SpokenPhoneme>& phonemes,
                               bool held_vowel) {
    SyllableAnalysis out;
    std::vector<SpokenPhoneme> spoken;
    int end = static_cast<int>(samples.size());
    for (const SpokenPhoneme& p : phonemes) {
        // Names starting with an underscore are pauses. Those before the speech are skipped; the
        // first one after it ends the syllable, and later phonemes are ignored.
        if (!p.name.empty() && p.name[0] == '_') {
            if (!spoken.empty()) {
                end = std::min(end, p.sample);
                break;
            }
            continue;
        }
        spoken.push_back(p);
    }
    if (spoken.empty() || end <= spoken.front().sample) {
        return out;
    }
    const int start = std::clamp(spoken.front().sample, 0, end);
    const int count = static_cast<int>(spoken.size());
    // After both loops i is the first phoneme that is neither a leading consonant nor a glide
    // following one, so glides count with the initial. If there is none, the vowel is taken to
    // begin at the start.
    int i = 0;
    while (i < count && IsConsonant(spoken[static_cast<size_t>(i)].name)) ++i;
    while (i < count && IsGlide(spoken[static_cast<size_t>(i)].name)) ++i;
    auto start_of = [&](int k) { return k < count ? spoken[static_cast<size_t>(k)].sample : end; };
    const int vowel = i < count ? start_of(i) : start;
    // A nasal coda needs a separate phoneme after the vowel at i; a lone nasal is never its own
    // coda.
    const bool nasal = count - 1 >= i + 1 && IsNasal(spoken.back().name);
    const int vowel_end = nasal ? spoken.back().sample : end;
    double nucleus = vowel;
    if (i < count && StartsWithMedial(spoken[static_cast<size_t>(i)].name)) {
        // The first 30% of such a phoneme goes to the initial: one running from sample 1000 to
        // 3000 puts the nucleus at 1600.
        nucleus = vowel + 0.3 * (std::min(start_of(i + 1), vowel_end) - vowel);
    }
    // Without a nasal the coda is only a share of the vowel: with the nucleus at 1600 and the end
    // at 5600 it starts at 3800, or at 4000 for a held vowel.
    double coda = nasal ? vowel_end : nucleus + (held_vowel ? 0.6 : 0.55) * (vowel_end - nucleus);

    std::vector<double> x(samples.size());
    std::vector<double> emphasised(samples.size());
    for (size_t n = 0; n < samples.size(); ++n) {
        x[n] = samples[n] / 32768.0;
        // Pre-emphasis lifts the high frequencies so that the envelope fit is not dominated by the
        // low ones. The singing side undoes it with the same constant, so the two must stay equal.
        emphasised[n] = x[n] - (n > 0 ? dsp::kEmphasis * x[n - 1] : 0.0);
    }
    static const std::vector<double>& window = *[] {
        auto* w = new std::vector<double>(kWindow);
        for (int n = 0; n < kWindow; ++n) (*w)[static_cast<size_t>(n)] = 0.5 - 0.5 * std::cos(2 * M_PI * (n + 0.5) / kWindow);
        return w;
    }();
    // Dividing by the window's power makes the autocorrelation and the level independent of the
    // window's size and shape.
    double window_power = 0;
    for (double w : window) window_power += w * w;

    const int frames = std::max(1, static_cast<int>(std::ceil((end - start) / kHop)));
    // The upper bound is frames itself, so a mark may lie one past the last frame, meaning that
    // the part is empty.
    const auto frame_of = [&](double sample) { return std::clamp(static_cast<int>(std::lround((sample - start) / kHop)), 0, frames); };
    out.nucleus = frame_of(nucleus);
    out.coda = std::max(out.nucleus, frame_of(coda));

    // The analysed voice's period, from the middle of its vowel; each frame then looks near it.
    int period = 0;
    {
        const auto centre = static_cast<int64_t>((nucleus + vowel_end) / 2);
        double best = 0;
        // Searches periods for pitches from 400 down to 60 Hz. If no lag correlates positively,
        // period stays 0 and every frame below counts as fully noisy.
        for (int lag = SyllableAnalysis::kRate / 400; lag <= SyllableAnalysis::kRate / 60; ++lag) {
            const double c = Nccf(x, centre, lag);
            if (c > best) {
                best = c;
                period = lag;
            }
        }
    }
    out.envelope.resize(static_cast<size_t>(frames));
    out.level.resize(static_cast<size_t>(frames));
    out.aperiodicity.resize(static_cast<size_t>(frames));
    out.balance.resize(static_cast<size_t>(frames));
    std::array<double, dsp::kOrder + 1> r{};
    std::vector<double> segment(kWindow);
    std::vector<std::complex<double>> transform(kWindow);
    dsp::PowerSpectrum spectrum;
    for (int f = 0; f < frames; ++f) {
        const auto centre = static_cast<int64_t>(std::lround(start + f * kHop));
        double power = 0;
        for (int n = 0; n < kWindow; ++n) {
            const int64_t at = centre - kWindow / 2 + n;
            // Windows reach beyond the recording at its edges; samples out there count as zero.
            const bool inside = at >= 0 && at < static_cast<int64_t>(x.size());
            // Two windowed copies are kept: the emphasised one feeds the envelope, the raw one the
            // level and the spectral balance.
            segment[static_cast<size_t>(n)] = inside ? emphasised[static_cast<size_t>(at)] * window[static_cast<size_t>(n)] : 0.0;
            const double raw = inside ? x[static_cast<size_t>(at)] * window[static_cast<size_t>(n)] : 0.0;
            transform[static_cast<size_t>(n)] = raw;
            power += raw * raw;
        }
        for (int lag = 0; lag <= dsp::kOrder; ++lag) {
            double sum = 0;
            for (int n = lag; n < kWindow; ++n) sum += segment[static_cast<size_t>(n)] * segment[static_cast<size_t>(n - lag)];
            r[static_cast<size_t>(lag)] = sum / window_power;
        }
        // The slight increase of r[0] acts as a faint noise floor, which keeps the recursion
        // stable on nearly periodic frames.
        r[0] = r[0] * 1.0001 + 1e-12;   // a silent frame still gives a (flat) envelope
        dsp::Coefficients a;
        double error = 0;
        dsp::Levinson(r.data(), a, nullptr, &error);
        dsp::LogPowerOf(a, error, out.envelope[static_cast<size_t>(f)]);
        out.level[static_cast<size_t>(f)] = static_cast<float>(std::sqrt(power / window_power));
        dsp::Fft(transform, false);
        for (int k = 0; k < dsp::kBins; ++k) spectrum[static_cast<size_t>(k)] = std::norm(transform[static_cast<size_t>(k)]);
        out.balance[static_cast<size_t>(f)] = static_cast<float>(dsp::BalanceOf(spectrum));
        double harmonicity = 0;
        if (period > 0) {
            // Allows the pitch to drift 15% either way from the vowel's: a period of 100 samples
            // searches lags 85 to 115.
            for (int lag = period * 85 / 100; lag <= period * 115 / 100; ++lag) {
                harmonicity = std::max(harmonicity, Nccf(x, centre, lag));
            }
        }
        // A correlation of 0.75 or more is fully voiced (0), 0.35 or less is all noise (1), and
        // 0.55 lies halfway at 0.5.
        out.aperiodicity[static_cast<size_t>(f)] = static_cast<float>(std::clamp((0.75 - harmonicity) / 0.4, 0.0, 1.0));
    }

    // Loudness relative to the vowel, so every syllable sings equally loud at one energy.
    std::vector<float> vowel_levels(out.level.begin() + out.nucleus, out.level.begin() + std::max(out.coda, out.nucleus));
    double reference = Median(vowel_levels);
    // When the nucleus and coda marks coincide there are no vowel frames, so the loudest frame
    // serves as reference; a wholly silent recording falls through to 1, avoiding a division by
    // zero.
    if (!(reference > 0)) reference = *std::max_element(out.level.begin(), out.level.end());
    if (!(reference > 0)) reference = 1;
    for (float& level : out.level) level = static_cast<float>(level / reference);
    // Sung vowels hold their loudness where the spoken one fades at the end of the word.
    for (int f = out.nucleus + 3; f < frames; ++f) {
        float& level = out.level[static_cast<size_t>(f)];
        // Only raises levels: 0.3 becomes 1 in the vowel but 0.4 in a nasal coda, while louder
        // frames stay as they are. The first three vowel frames are left out, so the spoken onset
        // remains.
        level = std::max(level, f < out.coda || !nasal ? 1.0F : 0.4F);
    }
    // Cut a stop's silent closure to a short one, so legato notes leave no gap for it.
    int silent = 0;
    while (silent < out.nucleus && out.level[static_cast<size_t>(silent)] < 0.02F) ++silent;
    // Ten silent frames lose six and keep four; four or fewer are left alone.
    const int cut = std::max(0, silent - kKeptClosureFrames);
    if (cut > 0) {
        // All four curves lose the same frames and both marks move with them, otherwise they would
        // no longer line up. The cut never exceeds the nucleus, so the marks cannot go negative.
        out.envelope.erase(out.envelope.begin(), out.envelope.begin() + cut);
        out.level.erase(out.level.begin(), out.level.begin() + cut);
        out.aperiodicity.erase(out.aperiodicity.begin(), out.aperiodicity.begin() + cut);
        out.balance.erase(out.balance.begin(), out.balance.begin() + cut);
        out.nucleus -= cut;
        out.coda -= cut;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
namespace {

// espeak-ng calls this repeatedly while speaking, each time with a piece of audio and its events,
// so samples are appended. The target arrives as the user data given to espeak_Synth. Returning 0
// lets the synthesis go on.
int OnSynth(short* wav, int count, espeak_EVENT* events) {
    auto* capture = events != nullptr ? static_cast<SpokenSyllable*>(events->user_data) : nullptr;
    for (espeak_EVENT* e = events; e != nullptr && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        if (e->user_data != nullptr) capture = static_cast<SpokenSyllable*>(e->user_data);
        if (capture != nullptr && e->type == espeakEVENT_PHONEME) {
            // The event's name field has a fixed size and may fill it without a terminator; the
            // extra zero byte provides one.
            char name[sizeof(e->id.string) + 1] = {};
            std::memcpy(name, e->id.string, sizeof(e->id.string));
            capture->phonemes.push_back({name, e->sample});
        }
    }
    if (capture != nullptr && wav != nullptr && count > 0) capture->samples.insert(capture->samples.end(), wav, wav + count);
    return 0;
}

}  // namespace

SyllableBank& SyllableBank::Instance() {
    static SyllableBank bank;
    return bank;
}

// The warm-up thread checks stop_ before each syllable, so the join waits for the one in hand. It
// must end before espeak_Terminate, since it may still be inside the library.
SyllableBank::~SyllableBank() {
    stop_ = true;
    if (warm_thread_.joinable()) warm_thread_.join();
    std::lock_guard<std::mutex> lock(espeak_mutex_);
    if (espeak_started_) espeak_Terminate();
}

std::shared_ptr<const SyllableAnalysis> SyllableBank::Get(std::string_view syllable) {
    // A name that does not survive the trip through the phone table is replaced by the unknown
    // syllable, so arbitrary text neither reaches espeak-ng nor grows the cache.
    const std::string name(SyllableOfPhones(PhonesOfSyllable(syllable)).empty() ? kUnknownSyllable : syllable);
    {
        // Cached syllables are served without espeak_mutex_, so they do not wait while another
        // thread is speaking.
        std::lock_guard<std::mutex> lock(cache_mutex_);
        if (auto found = cache_.find(name); found != cache_.end()) return found->second;
    }
    std::shared_ptr<const SyllableAnalysis> analysis;
    {
        std::lock_guard<std::mutex> espeak(espeak_mutex_);
        {
            // Looks again, because another thread may have stored this syllable while this one
            // waited for espeak_mutex_.
            std::lock_guard<std::mutex> lock(cache_mutex_);
            if (auto found = cache_.find(name); found != cache_.end()) return found->second;
        }
        analysis = Analyse(name);
        // A known syllable that yields no usable speech borrows the unknown one's sound, stored
        // under its own name so the attempt is not repeated. Once the library has failed, a second
        // try would be pointless. A null result is not cached.
        if (!analysis && name != kUnknownSyllable && !espeak_failed_) analysis = Analyse(std::string(kUnknownSyllable));
        if (!analysis) return nullptr;
        std::lock_guard<std::mutex> lock(cache_mutex_);
        cache_.emplace(name, analysis);
    }
    return analysis;
}

// Returns the raw recording, bypassing the cache. It locks espeak_mutex_ itself, so a caller
// already holding that mutex would deadlock.
SpokenSyllable SyllableBank::Speak(std::string_view syllable) {
    std::lock_guard<std::mutex> espeak(espeak_mutex_);
    return SpeakLocked(std::string(syllable));
}

// The caller must hold espeak_mutex_. Equal second and third phones mean that the vowel simply
// continues into the coda, which is passed on as a held vowel.
std::shared_ptr<const SyllableAnalysis> SyllableBank::Analyse(const std::string& syllable) {
    const SpokenSyllable spoken = SpeakLocked(syllable);
    if (spoken.samples.empty()) return nullptr;
    const PhoneTriple ids = PhonesOfSyllable(syllable);
    auto analysis = std::make_shared<SyllableAnalysis>(AnalyseSpeech(spoken.samples, spoken.phonemes, ids[1] == ids[2]));
    if (analysis->Frames() == 0) return nullptr;
    return analysis;
}

// The caller must hold espeak_mutex_, which also guards the started and failed flags. The library
// starts on first use; a failed start is remembered, and every later call returns empty at once.
SpokenSyllable SyllableBank::SpeakLocked(const std::string& syllable) {
    if (espeak_failed_) return {};
    if (!espeak_started_) {
        const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr,
                                           espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_DONT_EXIT);
        // Set before the rate and voice are checked, so the destructor still shuts the library
        // down if either is wrong.
        espeak_started_ = rate > 0;
        if (rate != SyllableAnalysis::kRate || espeak_SetVoiceByName("cmn-latn-pinyin") != EE_OK) {
            espeak_failed_ = true;
            return {};
        }
        espeak_SetSynthCallback(OnSynth);
        // Flat: the sung pitch comes from the request, the speech gives only the sounds.
        espeak_SetParameter(espeakRANGE, 0, 0);
    }
    // Tone 1 is level, and a level tone analyses most evenly.
    const std::string text = syllable + "1";
    SpokenSyllable capture;
    // The size includes the terminating zero. OnSynth writes through the pointer to this local
    // capture, so the synthesis has to be finished before the function returns.
    if (espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &capture) != EE_OK) {
        return {};
    }
    espeak_Synchronize();
    return capture;
}

// Starts at most one thread per bank: a finished thread stays joinable until the destructor, so
// later calls do nothing. warming_ is set before the thread exists, so a WaitForWarmUp right after
// this call does wait.
void SyllableBank::WarmInBackground(std::function<void(size_t, double)> done) {
    std::lock_guard<std::mutex> lock(warm_mutex_);
    if (warm_thread_.joinable() || warming_) return;
    warming_ = true;
    warm_thread_ = std::thread([this, done = std::move(done)] {
        const auto started = std::chrono::steady_clock::now();
        for (std::string_view syllable : AllSyllables()) {
            // A null result ends the warm-up early; done is still called then, with the smaller
            // count.
            if (stop_ || !Get(syllable)) break;
        }
        // Runs before warming_ is cleared, so waiters wake only after done has returned. For the
        // same reason done must not call WaitForWarmUp, as the thread would wait for itself.
        if (done && !stop_) done(CachedCount(), std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        std::lock_guard<std::mutex> finished(warm_mutex_);
        warming_ = false;
        warm_done_.notify_all();
    });
}

// Returns at once when no warm-up was ever started or it has already ended.
void SyllableBank::WaitForWarmUp() {
    std::unique_lock<std::mutex> lock(warm_mutex_);
    warm_done_.wait(lock, [this] { return !warming_; });
}

size_t SyllableBank::CachedCount() const {
    std::lock_guard<std::mutex> lock(cache_mutex_);
    return cache_.size();
}

}  // namespace zerlin::synthesis_standin
