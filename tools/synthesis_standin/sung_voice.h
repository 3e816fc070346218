#pragma once
// The stand-in's singing: each syllable's analysed envelope laid onto the request's phone frames and
// voiced at the request's own pitch and loudness. Pure functions over shared read-only analyses; any
// thread.
#include <string>
#include <string_view>
#include <vector>

#include "zeriradizu_singing_v3.pb.h"

namespace zerlin::synthesis_standin {

class SyllableBank;

/// One timed syllable of a fragment, in 5 ms frames from the fragment's start. A silence (or breath)
/// has an empty `syllable`. A sung one's initial runs from `start` to `nucleus`, its vowel to `coda`,
/// its coda to `end`.
struct TimedSyllable {
    std::string syllable;
    double start = 0;
    double nucleus = 0;
    double coda = 0;
    double end = 0;
};

/// What a wave request asks to be sung, one value per frame.
struct SungScore {
    int frames = 0;
    std::vector<float> f0;        // Hz, 0 = silent
    std::vector<float> energy;    // 0 … 1
    std::vector<float> breath;    // 0 … 1, noise in the voice
    std::vector<TimedSyllable> syllables;   // empty when the request names no phones
};

/// A singer's timbre.
struct VoiceStyle {
    double formant_warp = 1.0;   // > 1 raises every formant (a shorter vocal tract)
    double breathiness = 0.01;   // noise mixed into voiced frames
    bool speech_like = false;    // rap: vowels fall away and consonants are firmer, as in speech
};

/// The style of the singer the request names (its wave model id); a neutral one for any other name.
VoiceStyle VoiceOf(std::string_view font_name);

/// The score of a wave request: pitch, energy and breath from its parameters (or the notes' pitches
/// and a steady energy when it carries none) and its syllables from its phones, or from the phones
/// the metadata answer would predict for its score when it sends none.
SungScore ScoreOf(const ZW::Singing::SingingRequest& request, float default_energy);

/// Samples at `sample_rate` (exactly WaveSamplesBefore(score.frames) of them) singing the score's
/// syllables; silence where f0 is 0 except a voiced initial before its note. Empty (no samples)
/// only when espeak-ng cannot start.
std::vector<float> SingSyllables(const SungScore& score, const VoiceStyle& style, SyllableBank& bank, int sample_rate);

}  // namespace zerlin::synthesis_standin
