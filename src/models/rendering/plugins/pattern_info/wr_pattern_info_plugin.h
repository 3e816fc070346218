#pragma once
#include "models/rendering/wr_plugin_interface.h"

namespace zerlin {

/// Records a pattern's playback segments. Registered with the provider; its step is run by the singing and parameter handlers,
/// which do not exist yet, so it offers no operation so far.
class WRPatternInfoPlugin final : public WRPluginInterface {
public:
    static constexpr const char* kName = "wr_pattern_info_plugin";
};

}  // namespace zerlin
