#pragma once
#include "models/rendering/wr_types.h"

namespace zerlin {

/// Drops the fragments of patterns that are gone. Provider thread, with the provider mutex held.
class WRCleaningStep final {
public:
    /// Every pattern of `fragments` without an equal key in `next` is removed from `fragments`;
    /// its fragments' delivered flags are cleared (replies, work data and engine audio stay).
    void CleaningPatternGroup(WRFragmentMap* fragments, const WRFragmentMap& next) const;
};

}  // namespace zerlin
