/*
 * Two request handlers that change the shared rendering state under its mutex. One re-sorts the
 * waiting queues around a new play position; the other stops the pipeline, clears it and then
 * announces the release on the bus.
 */
#include "models/rendering/wr_seek_pos_handler.h"

#include <QDebug>

#include "common/log_line.h"
#include "models/model_provider.h"
#include "models/rendering/work_rendering_request_event.h"
#include "models/rendering/work_rendering_response_event.h"
#include "models/rendering/wr_shared_state.h"

namespace zerlin {

void WRSeekPosHandler::handle(WRSharedState& state, const WRParams& params) {
    QString printed;
    QDebug(&printed) << params;
    ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "6.0 进度跳转，重新排序等待队列，携带参数：" << printed;
    WRSortStep& sort = state.pipeline.sort;
    const auto play_pos = params.constFind(WorkRenderingRequestEvent::kPlayPos);
    // A request without a position still re-sorts, around the position the step already holds.
    if (play_pos != params.cend()) {
        sort.SetPlayPos(play_pos->toDouble());
    }
    std::lock_guard<std::mutex> lock(state.mutex);
    sort.Sort(&state.waiting);
}

void WRReleaseHandler::handle(WRSharedState& state, const WRParams& params) {
    WRPipeline& steps = state.pipeline;
    steps.statistics.Report(0, QStringLiteral("工程被关闭"), true);
    ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "10.0 释放 Work Rendering 资源...";
    {
        // Stop and clearing share one lock, so the scheduler and a delivering task cannot take the
        // mutex between the two.
        std::lock_guard<std::mutex> lock(state.mutex);
        steps.shutdown.Shutdown(params, &state.waiting, &state.running, &state.interrupted);
        steps.release.Release(&state.fragments, &state.waiting, &state.running, &state.cache);
    }
    // Sent after the mutex is free, so a directly connected receiver may take it.
    emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(
        WorkRenderingResponseEvent(WorkRenderingResponseEvent::kReleased));
}

}  // namespace zerlin
