/*
 * Sums a syllable's length and reads its other properties from the opening note.
 */
#include "ai/engine/quantified_syllable.h"

namespace zerlin {

double QuantifiedSyllable::Duration() const {
    double sum = 0;
    for (const auto& note : notes) {
        sum += note->duration;
    }
    return sum;
}

// The empty test must come first, as first() needs an element.
bool QuantifiedSyllable::IsRest() const { return notes.isEmpty() || notes.first()->IsRest(); }

double QuantifiedSyllable::Breath() const { return notes.isEmpty() ? 0 : notes.first()->breath; }

double QuantifiedSyllable::Consonant() const { return notes.isEmpty() ? 0 : notes.first()->consonant; }

}  // namespace zerlin
