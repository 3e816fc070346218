#pragma once
// The stand-in's singing: each syllable's analysed envelope laid onto the request's phone frames and
// voiced at the request's own pitch and loudness. Pure functions over shared read-only analyses; any
// thread.
#include <string>
#include <string_view>
#include <vector>

#include "synthesis_standin/standin_voice.h"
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

/// The pitches sung: from the lowest MIDI key up to the highest harmonic the voice makes. A request's
/// f0 below them (or not a number) is silent, one above them sings at the highest.
inline constexpr float kLowestF0 = 8.0F;
inline constexpr float kHighestF0 = 10000.0F;

/// What a wave request asks to be sung, one value per frame.
struct SungScore {
    int frames = 0;
    std::vector<float> f0;        // Hz, 0 = silent, else kLowestF0 … kHighestF0
    std::vector<float> energy;    // 0 … 1
    std::vector<float> breath;    // 0 … 1, noise in the voice
    std::vector<TimedSyllable> syllables;   // empty when the request names no phones
};

/// A singer's timbre.
struct VoiceStyle {
    double formant_warp = 1.0;   // > 1 raises every formant (a shorter vocal tract)
    double breathiness = 0.01;   // noise mixed into voiced frames
    bool speech_like = false;    // rap: vowels fall away, as in speech
};

/// The style of the singer the request names (its wave model id); a neutral one for any other name.
VoiceStyle VoiceOf(std::string_view font_name);

/// The score of a wave request: pitch, energy and breath from its parameters (or the notes' pitches
/// and a steady energy when it carries none) and its syllables from its phones, or from the phones
/// the metadata answer would predict for its score when it sends none. Values that are not numbers
/// or out of range are silent or clamped. The request's sizes are the caller's to bound
/// (request_limits.h).
SungScore ScoreOf(const ZW::Singing::SingingRequest& request, float default_energy);

/// Samples at `sample_rate` (exactly WaveSamplesBefore(score.frames) of them) singing the score's
/// syllables; silence where f0 is 0 except a voiced initial before its note. Empty (no samples)
/// when espeak-ng cannot start or when stopped.
std::vector<float> SingSyllables(const SungScore& score, const VoiceStyle& style, SyllableBank& bank, int sample_rate,
                                 const StopCheck& stop = {});

}  // namespace zerlin::synthesis_standin
