/*
 * Builds a note event and classifies it by its texts alone; a rest can't also be a slur, since
 * that needs a leading '-' in either text.
 */
#include "ai/engine/quantified_note.h"

#include <algorithm>

namespace zerlin {

// Only the upper end is limited: 100 becomes 95.
QuantifiedNote::QuantifiedNote(int key, double duration, const QString& lyric, const QString& pronunciation)
    : key(std::min(key, kMaxKey)), duration(duration), lyric(lyric), pronunciation(pronunciation) {}

bool QuantifiedNote::IsRest() const { return lyric.isEmpty() && pronunciation.isEmpty(); }

bool QuantifiedNote::IsSlur() const {
    const auto is_slur_text = [](const QString& text) { return text.startsWith(QLatin1Char('-')); };
    return is_slur_text(lyric) || is_slur_text(pronunciation);
}

}  // namespace zerlin
