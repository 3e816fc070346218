#pragma once
#include <memory>

#include "models/rendering/wr_types.h"

namespace zerlin {

class Work;

/// Carries the still-valid service answers of a pattern's old fragments over to its new ones and
/// removes what is no longer valid from the work and the audio engine. Provider thread, with the
/// model lock (shared) and the provider mutex held.
class WRMergeStep final {
public:
    /// `work` is the open work the caller locked (null: nothing is cleared in a work).
    void MergeFragment(const PatternID& key, WRFragmentMap* fragments, QList<WRFragmentPtr>& next,
                       const std::shared_ptr<Work>& work) const;
};

}  // namespace zerlin
