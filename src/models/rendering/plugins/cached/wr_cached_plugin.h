#pragma once
#include "models/rendering/wr_plugin_interface.h"

namespace zerlin {

/// Fills a fragment's missing answers from the result cache. Registered with the provider; its step is run by the singing and parameter handlers,
/// which do not exist yet, so it offers no operation so far.
class WRCachedPlugin final : public WRPluginInterface {
public:
    static constexpr const char* kName = "wr_cached_plugin";
};

}  // namespace zerlin
