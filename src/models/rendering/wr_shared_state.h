#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "models/rendering/rendering_result_cache.h"
#include "models/rendering/wr_call_registry.h"
#include "models/rendering/wr_request_id.h"
#include "models/rendering/wr_stub_map.h"
#include "models/rendering/wr_types.h"

namespace zerlin {

/// Everything the rendering pipeline shares between the provider thread, the scheduler and the
/// pool's tasks. The provider, the scheduler and every task hold it by shared pointer, so a task
/// still blocked in a remote call after the provider is gone reads live flags and maps, and the
/// plugins it uses are deleted only with the last holder.
struct WRSharedState {
    WRSharedState() = default;
    ~WRSharedState();
    WRSharedState(const WRSharedState&) = delete;
    WRSharedState& operator=(const WRSharedState&) = delete;

    std::mutex mutex;                      // guards fragments, waiting, running and cache
    std::condition_variable condition;     // the scheduler waits on it with `mutex`
    WRStubMap stubs;                       // own lock
    WRPluginMap plugins;                   // owned; filled once before any task exists, then only read
    WRFragmentMap fragments;
    WRWaitingQueues waiting;
    WRRunningSets running;
    RenderingResultCache cache;
    std::atomic<bool> interrupted{false};
    std::atomic<bool> released{false};
    WRRequestId request_id;                // own lock
    WRCallRegistry calls;                  // synthesis calls in flight; own lock
};

}  // namespace zerlin
