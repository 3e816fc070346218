#pragma once
#include "models/rendering/rendering_handler_interface.h"

namespace zerlin {

/// Request type 3: optionally stops and forgets all rendering work, then points the synthesis calls
/// named in the request at new endpoints. Provider thread.
class WRChangeUrlHandler final : public RenderingHandlerInterface {
public:
    void handle(WRSharedState& state, const WRParams& params) override;
};

}  // namespace zerlin
