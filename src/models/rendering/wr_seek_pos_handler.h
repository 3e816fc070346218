#pragma once
#include "models/rendering/rendering_handler_interface.h"

namespace zerlin {

/// Request type 2: the play position jumped; re-sorts the waiting queues around it. No reply.
/// Provider thread.
class WRSeekPosHandler final : public RenderingHandlerInterface {
public:
    void handle(WRSharedState& state, const WRParams& params) override;
};

/// Request type 5: the open work is closed or replaced; stops all rendering, forgets every
/// fragment and cached answer and removes all rendered singing from the engine, then reply 3.
/// Provider thread.
class WRReleaseHandler final : public RenderingHandlerInterface {
public:
    void handle(WRSharedState& state, const WRParams& params) override;
};

}  // namespace zerlin
