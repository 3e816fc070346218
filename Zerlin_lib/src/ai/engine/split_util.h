#pragma once
// Cutting a quantised score into synthesis fragments: windows of about 6.2 s, cut at long rests or
// overlapped with a cross-fade, then frames, phones, opening and closing silences and breaths.

#include <gflags/gflags.h>

#include <QList>

#include <memory>

#include "ai/engine/fragment_feature.h"
#include "ai/engine/quantified_fragment.h"
#include "ai/engine/quantified_score.h"

/// The shortest breath, in seconds, the splitter places before a syllable; values above 0.3 act as 0.3.
DECLARE_double(min_insert_breath_in_sec);

namespace zerlin {

/// The longest fragment SplitFragments makes, from its first syllable's start to its end
/// (GetEndSeconds − GetStartSeconds): the 0.8 s head gap, a 6.2 s window, the syllable that
/// crosses the window's end and the one that overlaps into the next fragment (the quantiser sings
/// at most 6.1 s of one syllable) and the 0.3 s closing silence come to 19.5 s; the rest is room
/// for the 5 ms frame grid. Replies of the synthesis service are sized by it.
inline constexpr double kLongestFragmentSeconds = 20.0;

/// One fragment feature per quantised fragment, in the same order; each takes its quantised
/// fragment's curves (and sets its `head_gap`). Empty for an empty list or a null score. Runs on
/// the rendering thread; the pinyin tables answer from whatever has been loaded.
QList<std::shared_ptr<FragmentFeature>> SplitFragments(
    const std::shared_ptr<QuantifiedScore>& score, const QList<std::shared_ptr<QuantifiedFragment>>& fragments);

}  // namespace zerlin
