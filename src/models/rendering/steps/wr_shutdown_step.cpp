/*
 * Cancels work at one of three scopes, chosen from the request's parameters: everything, one
 * engine track or one engine pattern. Dropping a fragment from its running set also discards its
 * result, because WRDeliveryStep delivers only hash ids it still finds there.
 */
#include "models/rendering/steps/wr_shutdown_step.h"

#include <functional>

#include "common/log_line.h"
#include "models/rendering/work_rendering_request_event.h"

namespace zerlin {

namespace {

// -1 stands for a missing key, so a parameter that is present with the value -1 also counts as no
// target.
int IntParam(const WRParams& params, const QString& key) {
    const auto it = params.find(key);
    return it == params.end() ? -1 : it->toInt();
}

// Covers every task type; null entries are left in place.
void RemoveMatching(WRWaitingQueues* waiting, WRRunningSets* running,
                    const std::function<bool(const FragmentFeature&)>& match) {
    for (WRWaitingQueue& queue : *waiting) {
        queue.removeIf([&](const WRFragmentPtr& fragment) { return fragment && match(*fragment); });
    }
    for (WRRunningSet& set : *running) {
        set.removeIf([&](const WRRunningSet::iterator& it) { return it.value() && match(*it.value()); });
    }
}

}  // namespace

void WRShutdownStep::Shutdown(const WRParams& params, WRWaitingQueues* waiting, WRRunningSets* running,
                                std::atomic<bool>* interrupted) {
    const int track = IntParam(params, WorkRenderingRequestEvent::kTargetTrackId);
    const int pattern = IntParam(params, WorkRenderingRequestEvent::kTargetPatternId);
    if (track == -1 && pattern == -1) {
        interrupted->store(true);
        for (WRWaitingQueue& queue : *waiting) {
            queue.clear();
        }
        for (WRRunningSet& set : *running) {
            set.clear();
        }
        ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "开始打断任务：打断全部";
        return;
    }
    // The track takes precedence: with track 3 and pattern 7 both given, all of track 3 is dropped
    // and the pattern is ignored.
    if (track != -1) {
        RemoveMatching(waiting, running,
                       [track](const FragmentFeature& f) { return f.pattern_id().engine_track_id() == track; });
        ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "开始打断任务：打断指定Track：" << track;
        return;
    }
    RemoveMatching(waiting, running,
                   [pattern](const FragmentFeature& f) { return f.pattern_id().engine_pattern_id() == pattern; });
    ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "开始打断任务：打断指定Pattern：" << pattern;
}

}  // namespace zerlin
