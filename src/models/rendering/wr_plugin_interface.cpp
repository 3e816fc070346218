#include "models/rendering/wr_plugin_interface.h"

namespace zerlin {

// Out of line so the type info lives in one object file and dynamic_cast works across targets.
WRPluginInterface::~WRPluginInterface() = default;

}   // namespace zerlin
