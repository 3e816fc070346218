#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "document/document.h"
#include "models/rendering/rendering_result_cache.h"
#include "models/rendering/synthesis_connectivity.h"
#include "models/rendering/wr_call_registry.h"
#include "models/rendering/wr_pipeline.h"
#include "models/rendering/wr_reply_outbox.h"
#include "models/rendering/wr_request_id.h"
#include "models/rendering/wr_stub_map.h"
#include "models/rendering/wr_types.h"

namespace zerlin {

/// Everything the rendering pipeline shares between the provider thread, the scheduler and the
/// pool's tasks, handed whole to every handler. The provider, the scheduler and every task hold it
/// by shared pointer, so a task still blocked in a remote call after the provider is gone reads
/// live flags and maps, and the steps it uses live as long as it does.
struct WRSharedState {
    /// `reporter`: where the statistics send a finished rendering (default: the analytics).
    explicit WRSharedState(WRStatisticsStep::Reporter reporter = {}) : pipeline(std::move(reporter)) {}
    WRSharedState(const WRSharedState&) = delete;
    WRSharedState& operator=(const WRSharedState&) = delete;

    std::mutex mutex;                      // guards fragments, waiting, running and cache
    std::condition_variable condition;     // the scheduler waits on it with `mutex`
    WRStubMap stubs;                       // own lock
    WRPipeline pipeline;                   // the steps; see there who may use which
    WRFragmentMap fragments;
    WRWaitingQueues waiting;
    WRRunningSets running;
    RenderingResultCache cache;
    /// The document whose work is rendered, handed down by the bus that makes the provider; a
    /// pointer, since the bus may make the provider before the works centre makes its document,
    /// and a test may make the centre again. Its work is read under the model lock (shared).
    std::atomic<const Document*> document{nullptr};
    std::atomic<bool> interrupted{false};
    /// How often a request set the pipeline going again after an interrupt, counted under `mutex`:
    /// a task taken before the last of these belongs to a round that is over.
    std::atomic<uint64_t> restarts{0};
    std::atomic<bool> released{false};
    WRRequestId request_id;                // own lock
    WRCallRegistry calls;                  // synthesis calls in flight; own lock
    WRReplyOutbox replies;                 // the tasks' replies, queued under `mutex`; own locks
    // After the stubs: it reads their channels until it is gone.
    SynthesisConnectivity connectivity{[this] { return stubs.Channels(); }, AnnounceSynthesisReady};

    /// The document's open work; null without either. Any thread.
    std::shared_ptr<Work> work() const {
        const Document* open = document.load(std::memory_order_acquire);
        return open != nullptr ? open->work() : nullptr;
    }
};

}  // namespace zerlin
