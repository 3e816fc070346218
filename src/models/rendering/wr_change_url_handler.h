#pragma once
#include "models/rendering/rendering_handler_interface.h"

namespace zerlin {

/// Request type 3: optionally stops and forgets all rendering work, then points the synthesis calls
/// named in the request at new endpoints. Provider thread.
class WRChangeUrlHandler final : public RenderingHandlerInterface {
public:
    void handle(WRStubMap* stubs, WRPluginMap* plugins, const WRParams* params, std::mutex* mutex,
                std::condition_variable* condition, WRFragmentMap* fragments, WRWaitingQueues* waiting,
                WRRunningSets* running, RenderingResultCache* cache, std::atomic<bool>* interrupted,
                std::atomic<bool>* released, WRRequestId* request_id) override;
};

}  // namespace zerlin
