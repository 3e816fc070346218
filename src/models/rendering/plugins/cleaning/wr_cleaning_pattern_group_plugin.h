#pragma once
#include "models/rendering/wr_plugin_interface.h"

namespace zerlin {

/// Drops the fragments of deleted patterns. Registered with the provider; its step is run by the singing and parameter handlers,
/// which do not exist yet, so it offers no operation so far.
class WRCleaningPatternGroupPlugin final : public WRPluginInterface {
public:
    static constexpr const char* kName = "wr_cleaning_pattern_group_plugin";
};

}  // namespace zerlin
