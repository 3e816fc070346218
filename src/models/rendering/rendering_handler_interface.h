#pragma once
#include "models/rendering/wr_types.h"

namespace zerlin {

struct WRSharedState;

/// One request type's handler. Runs on the provider thread with the provider's shared state and
/// the request's own parameters; keeps no pointer to the provider.
class RenderingHandlerInterface {
public:
    virtual ~RenderingHandlerInterface() = default;

    virtual void handle(WRSharedState& state, const WRParams& params) = 0;
};

}  // namespace zerlin
