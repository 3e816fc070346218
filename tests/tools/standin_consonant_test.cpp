// The local stand-in's initials that are noise (fricatives and affricates) stand out of the vowel
// after them as in espeak-ng's own speech of the syllable, for every singer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "synthesis_standin/phrase_request.h"
#include "synthesis_standin/syllable_bank.h"
#include "tools/sung_requests.h"
#include "tools/voice_measures.h"

namespace {

namespace measures = voice_measures;
namespace standin = zerlin::synthesis_standin;
using sung_requests::kRate;
using sung_requests::PhoneFrames;
using sung_requests::Sing;

// ---------------------------------------------------------------------------------------------
// Initials that are noise (fricatives and affricates) against the vowel after them, in 3–8 kHz,
// as the stand-in sings them and as espeak-ng speaks the syllable: the power of the initial's
// loudest 40 ms against that of the middle of the vowel, in dB.

struct Contrast {
    double initial = 0;   // band powers
    double vowel = 0;
    double Db() const { return 10 * std::log10(initial / vowel); }
};

double BandOf(const std::vector<double>& x, int rate, double from, double to) {
    return measures::BandPowerFft(measures::Slice(x, rate, from, to), rate, 3000, 8000);
}

double LoudestOf(const std::vector<double>& x, int rate, double from, double to) {
    constexpr double kWindow = 0.04;
    double loudest = 0;
    for (double t = from; t + kWindow <= to; t += 0.005) loudest = std::max(loudest, BandOf(x, rate, t, t + kWindow));
    return loudest;
}

// espeak-ng's own speech: its first phoneme is the initial, its second the vowel. A sung vowel
// holds what the spoken one says in its first 60 % (the analysis takes the rest for its fall into
// the end of the word), so the middle of that part is the vowel's.
Contrast SpokenContrast(const std::string& syllable) {
    const auto spoken = standin::SyllableBank::Instance().Speak(syllable);
    constexpr int kSpokenRate = standin::SyllableAnalysis::kRate;
    std::vector<double> x;
    for (const int16_t sample : spoken.samples) x.push_back(sample / 32768.0);
    std::vector<double> marks;   // the starts of the initial, of the vowel and of what follows (s)
    for (const auto& phoneme : spoken.phonemes) {
        if (marks.size() < 3 && (marks.size() == 2 || (!phoneme.name.empty() && phoneme.name[0] != '_'))) {
            marks.push_back(phoneme.sample / static_cast<double>(kSpokenRate));
        }
    }
    if (marks.size() < 2) return {};
    if (marks.size() < 3) marks.push_back(static_cast<double>(x.size()) / kSpokenRate);
    const double held = 0.6 * (marks[2] - marks[1]);
    return {LoudestOf(x, kSpokenRate, marks[0], marks[1]), BandOf(x, kSpokenRate, marks[1] + 0.25 * held, marks[1] + 0.75 * held)};
}

struct Singer {
    const char* font;
    int pitch;   // in the middle of the singer's range
};

class NoisyInitialTest : public ::testing::TestWithParam<const char*> {};

TEST_P(NoisyInitialTest, StandsOutOfItsVowelAsInTheSpeechItComesFrom) {
    const std::string syllable = GetParam();
    const Contrast spoken = SpokenContrast(syllable);
    ASSERT_GT(spoken.vowel, 0) << syllable;
    for (const Singer singer : {Singer{"lumi", 67}, Singer{"vesper", 64}, Singer{"orin", 55}, Singer{"tarn", 52}}) {
        // Alone after the opening silence, and after a sung vowel (the first 15 ms after it are the
        // join the two blend across). Each sung at four places in time, whose powers are summed: one
        // draw of the noise alone moves a 40 ms stretch by a decibel or two.
        for (const bool after_vowel : {false, true}) {
            Contrast sung;
            for (const double lead : {0.2, 0.25, 0.3, 0.35}) {
                std::vector<standin::PhraseNote> notes;
                if (after_vowel) notes.push_back({"a", singer.pitch, 0.5});
                notes.push_back({syllable, singer.pitch, 0.6});
                const auto request = standin::PhraseWaveRequest(standin::PhraseScore(notes, lead), singer.font);
                const std::vector<double> wave = Sing(request);
                const std::vector<int> frames = PhoneFrames(request);
                const size_t first = after_vowel ? 4 : 1;   // -sil-, ("a" a a,) initial, vowel, coda
                const double initial = frames.at(first) / 200.0, vowel = frames.at(first + 1) / 200.0;
                const double coda = frames.at(first + 2) / 200.0;
                sung.initial += LoudestOf(wave, kRate, initial + (after_vowel ? 0.015 : 0.0), vowel);
                sung.vowel += BandOf(wave, kRate, vowel + 0.25 * (coda - vowel), vowel + 0.75 * (coda - vowel));
            }
            EXPECT_NEAR(sung.Db(), spoken.Db(), 3.0) << syllable << " by " << singer.font << (after_vowel ? " after a vowel" : "");
        }
    }
}

// One syllable for each initial id the editor sends for these sounds (plain and before u or ü).
INSTANTIATE_TEST_SUITE_P(EveryInitial, NoisyInitialTest,
                         ::testing::Values("ji", "ju", "qi", "qu", "xi", "xu", "za", "zu", "ca", "cu", "sa", "su", "zha",
                                           "zhu", "cha", "chu", "sha", "shu", "fa", "fu", "ha", "hu"));

}  // namespace
