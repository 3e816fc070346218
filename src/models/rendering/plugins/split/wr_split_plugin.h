#pragma once
#include "models/rendering/wr_plugin_interface.h"

namespace zerlin {

/// Cuts a quantised score into fragments. Registered with the provider; its step is run by the singing and parameter handlers,
/// which do not exist yet, so it offers no operation so far.
class WRSplitPlugin final : public WRPluginInterface {
public:
    static constexpr const char* kName = "wr_split_plugin";
};

}  // namespace zerlin
