#pragma once
#include "models/rendering/wr_plugin_interface.h"

namespace zerlin {

/// Carries still-valid answers from a pattern's old fragments to its new ones. Registered with the provider; its step is run by the singing and parameter handlers,
/// which do not exist yet, so it offers no operation so far.
class WRMergeFragmentPlugin final : public WRPluginInterface {
public:
    static constexpr const char* kName = "wr_merge_fragment_plugin";
};

}  // namespace zerlin
