#pragma once
#include "models/rendering/wr_plugin_interface.h"

namespace zerlin {

/// Quantises a dirty singing pattern into a score. Registered with the provider; its step is run by the singing and parameter handlers,
/// which do not exist yet, so it offers no operation so far.
class WRQuantifiedPlugin final : public WRPluginInterface {
public:
    static constexpr const char* kName = "wr_quantified_plugin";
};

}  // namespace zerlin
