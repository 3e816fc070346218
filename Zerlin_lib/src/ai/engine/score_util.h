#pragma once
// Turning a singing pattern into a quantised score: timed syllables in seconds, gaps absorbed or
// made rests, over-long syllables cut, and the pattern's curves on the 5 ms frame grid.

#include <memory>

#include "ai/engine/quantified_note.h"
#include "ai/engine/quantified_score.h"

namespace zerlin {

class Note;
class SingPattern;
class Work;

/// Whether a note sings its key or the tonic of the key signature (rap mode 1 with a key).
enum class KeySource { kKey, kTonic };

/// The quantised note of one work note. Times in seconds.
std::shared_ptr<QuantifiedNote> MakeQuantifiedNote(const Note& note, double duration, double consonant, double breath,
                                                   KeySource key_source);

/// The score of the pattern's notes within its play range. A score without syllables when no
/// valid note overlaps the play range; null when none of them lasts long enough to sing. Reads
/// the work and the pattern and changes neither; runs on the rendering thread.
std::shared_ptr<QuantifiedScore> QuantifyScore(const std::shared_ptr<Work>& work,
                                               const std::shared_ptr<SingPattern>& pattern);

}  // namespace zerlin
