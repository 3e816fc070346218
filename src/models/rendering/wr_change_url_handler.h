#pragma once
#include "models/rendering/rendering_handler_interface.h"

namespace zerlin {

/// Request type 3: optionally stops and forgets all rendering work, then points the synthesis calls
/// named in the request at new endpoints. Provider thread.
class WRChangeUrlHandler final : public RenderingHandlerInterface {
public:
    void handle(WRSharedState& state, const WRParams& params) override;
};

/// Request type 6: connects the synthesis channels now (their reconnect back-off dropped) and
/// replies kServiceReady once they are connected, so that what follows is sent over a live
/// connection. Provider thread.
class WRConnectHandler final : public RenderingHandlerInterface {
public:
    void handle(WRSharedState& state, const WRParams& params) override;
};

}  // namespace zerlin
