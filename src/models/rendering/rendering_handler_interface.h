#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "models/rendering/wr_types.h"

namespace zerlin {

class RenderingResultCache;
class WRRequestId;
class WRStubMap;

/// One request type's handler. Runs on the provider thread with pointers to the provider's shared
/// members; keeps no pointer to the provider.
class RenderingHandlerInterface {
public:
    virtual ~RenderingHandlerInterface() = default;

    virtual void handle(WRStubMap* stubs, WRPluginMap* plugins, const WRParams* params, std::mutex* mutex,
                        std::condition_variable* condition, WRFragmentMap* fragments, WRWaitingQueues* waiting,
                        WRRunningSets* running, RenderingResultCache* cache, std::atomic<bool>* interrupted,
                        std::atomic<bool>* released, WRRequestId* request_id) = 0;
};

}  // namespace zerlin
