#pragma once

#include <QList>
#include <QString>

#include <memory>

#include "ai/engine/quantified_syllable.h"

namespace zerlin {

class CurveContainer;
struct QuantifiedScore;

/// A run of a quantised score's syllables that one synthesis call will sing, with its fades and
/// its share of the score's curves. Made by QuantifiedScore::BuildFragments and consumed by
/// SplitFragments on the rendering thread; plain data, no locks. Times in seconds from the
/// pattern start.
struct QuantifiedFragment {
    enum class TailText { kKeep, kDrop };

    /// `start` plus the syllables' durations, without a closing rest.
    double End() const;
    /// The span its curves cover: `head_gap` before `start` to 0.3 s after End().
    double CurveWindowStart() const { return start - head_gap; }
    double CurveWindowEnd() const;
    /// Replaces `curves` with `count` frames (-1 everywhere) holding the score's curves from frame
    /// `index` on, as far as the score has them.
    void CopyCurves(const QuantifiedScore& score, int index, int count);
    /// The first lyric of each syllable (its pronunciation when the lyric is empty); kDrop leaves
    /// out the last two syllables, which the next fragment sings again, when there are more than two.
    QString GetText(TailText tail) const;
    /// Hands the curves over; `curves` is null afterwards.
    std::shared_ptr<CurveContainer> TakeCurves();

    QList<std::shared_ptr<QuantifiedSyllable>> syllables;
    double start = 0;
    /// Silence before the first syllable, set by the splitter.
    double head_gap = 0;
    // Cross-fades with the neighbouring fragments; 0, 0 when none.
    double fade_start1 = 0;
    double fade_end1 = 0;
    double fade_start2 = 0;
    double fade_end2 = 0;
    std::shared_ptr<CurveContainer> curves;
};

}  // namespace zerlin
