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

/// One fragment feature per quantised fragment, in the same order; each takes its quantised
/// fragment's curves (and sets its `head_gap`). Empty for an empty list or a null score. Runs on
/// the rendering thread; the pinyin tables answer from whatever has been loaded.
QList<std::shared_ptr<FragmentFeature>> SplitFragments(
    const std::shared_ptr<QuantifiedScore>& score, const QList<std::shared_ptr<QuantifiedFragment>>& fragments);

}  // namespace zerlin
