#pragma once

#include <QList>

#include <memory>

#include "ai/engine/quantified_note.h"

namespace zerlin {

/// One syllable of a quantised score: an opening event followed by the slur events that continue
/// it. Shared by pointer between the score and the quantised fragments; plain data, no locks.
struct QuantifiedSyllable {
    /// Seconds: the events' durations added in order.
    double Duration() const;
    /// The opening event is a rest (an empty syllable counts as one).
    bool IsRest() const;
    /// Seconds of the opening event, 0 for an empty syllable.
    double Breath() const;
    double Consonant() const;

    QList<std::shared_ptr<QuantifiedNote>> notes;
};

}  // namespace zerlin
