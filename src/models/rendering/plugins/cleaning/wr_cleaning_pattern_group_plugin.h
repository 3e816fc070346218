#pragma once
#include "models/rendering/wr_types.h"

namespace zerlin {

/// Drops the fragments of patterns that are gone. Provider thread, with the provider mutex held.
class WRCleaningPatternGroupPlugin final : public WRPluginInterface {
public:
    static constexpr const char* kName = "wr_cleaning_pattern_group_plugin";

    /// Every pattern of `fragments` without an equal key in `next` is removed from `fragments`;
    /// its fragments' delivered flags are cleared (replies, work data and engine audio stay).
    void CleaningPatternGroup(WRFragmentMap* fragments, const WRFragmentMap& next) const;
};

}  // namespace zerlin
