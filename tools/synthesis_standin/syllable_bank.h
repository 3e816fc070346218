#pragma once
// Sung syllables' spectral envelopes, taken once per syllable from espeak-ng's Mandarin pinyin voice
// and kept for the life of the process. espeak-ng keeps global state, so one lock guards every call
// into it; analyses are shared read-only by any number of rendering threads.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "synthesis_standin/voice_dsp.h"

namespace zerlin::synthesis_standin {

/// A phoneme espeak-ng spoke: its name and the sample it starts at.
struct SpokenPhoneme {
    std::string name;
    int sample;
};

/// A syllable as espeak-ng speaks it, at SyllableAnalysis::kRate: mono 16-bit samples and the
/// phonemes, the closing pause included.
struct SpokenSyllable {
    std::vector<int16_t> samples;
    std::vector<SpokenPhoneme> phonemes;
};

/// One syllable as espeak-ng speaks it, every 5 ms from the start of its first phoneme.
struct SyllableAnalysis {
    static constexpr int kRate = 22050;   // espeak-ng's own rate, the rate the voice is built at

    std::vector<dsp::LogSpectrum> envelope;   // pre-emphasised log power, shape only
    std::vector<float> level;                 // frame loudness relative to the syllable's vowel
    std::vector<float> aperiodicity;          // 0 periodic (voiced) … 1 noise
    std::vector<float> balance;               // the speech's own (dsp::BalanceOf); NaN when silent
    // Frame marks: the initial (consonant and glide) runs up to `nucleus`, the vowel up to `coda`,
    // the coda (n/ng, the vowel's second target, or the held end of the vowel) up to `frames()`.
    int nucleus = 0;
    int coda = 0;
    int Frames() const { return static_cast<int>(envelope.size()); }
};

/// The process's syllable analyses. Thread-safe; the background warm-up and rendering threads may
/// ask at once. An analysis a thread asks for is made on that thread when it is not cached yet.
class SyllableBank {
public:
    static SyllableBank& Instance();
    ~SyllableBank();

    /// The analysis of a toneless pinyin syllable as the editor's tables name it; a syllable espeak-ng
    /// cannot speak gives that of "la". Null only when espeak-ng itself cannot start.
    std::shared_ptr<const SyllableAnalysis> Get(std::string_view syllable);
    /// Starts analysing every syllable of the table on a thread of its own, once per process; `done`
    /// is called on that thread with the count of cached analyses and the seconds it took.
    void WarmInBackground(std::function<void(size_t analysed, double seconds)> done = {});
    /// Waits until the warm-up started by WarmInBackground has finished (or was never started).
    void WaitForWarmUp();
    /// Cached analyses so far.
    size_t CachedCount() const;
    /// The syllable as espeak-ng speaks it for the analysis; empty when espeak-ng cannot speak it.
    SpokenSyllable Speak(std::string_view syllable);

private:
    SyllableBank() = default;
    std::shared_ptr<const SyllableAnalysis> Analyse(const std::string& syllable);   // espeak lock held
    SpokenSyllable SpeakLocked(const std::string& syllable);                         // espeak lock held

    mutable std::mutex cache_mutex_;
    std::map<std::string, std::shared_ptr<const SyllableAnalysis>, std::less<>> cache_;
    std::mutex espeak_mutex_;   // every espeak-ng call, and the analysis it feeds
    bool espeak_started_ = false;
    bool espeak_failed_ = false;

    std::mutex warm_mutex_;
    std::condition_variable warm_done_;
    bool warming_ = false;
    std::atomic<bool> stop_{false};
    std::thread warm_thread_;
};

/// Analyses the mono 16-bit samples of one spoken syllable with espeak-ng's phoneme marks (names and
/// start samples, the closing pause included) and the editor's ids of the syllable. Pure.
SyllableAnalysis AnalyseSpeech(const std::vector<int16_t>& samples, const std::vector<SpokenPhoneme>& phonemes,
                               bool held_vowel);

}  // namespace zerlin::synthesis_standin
