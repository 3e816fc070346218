#include "models/rendering/wr_seek_pos_handler.h"

#include <QDebug>

#include "common/log_line.h"
#include "models/model_provider.h"
#include "models/rendering/plugins/release/wr_release_plugin.h"
#include "models/rendering/plugins/shutdown/wr_shutdown_plugin.h"
#include "models/rendering/plugins/sort/wr_sort_plugin.h"
#include "models/rendering/plugins/statistics/wr_statistics_plugin.h"
#include "models/rendering/work_rendering_request_event.h"
#include "models/rendering/work_rendering_response_event.h"

namespace zerlin {

void WRSeekPosHandler::handle(WRStubMap* /*stubs*/, WRPluginMap* plugins, const WRParams* params, std::mutex* mutex,
                              std::condition_variable* /*condition*/, WRFragmentMap* /*fragments*/,
                              WRWaitingQueues* waiting, WRRunningSets* /*running*/, RenderingResultCache* /*cache*/,
                              std::atomic<bool>* /*interrupted*/, std::atomic<bool>* /*released*/,
                              WRRequestId* /*request_id*/) {
    QString printed;
    QDebug(&printed) << *params;
    ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "6.0 进度跳转，重新排序等待队列，携带参数：" << printed;
    auto* sort = FindPlugin<WRSortPlugin>(*plugins, WRSortPlugin::kName);
    if (sort == nullptr) {
        return;
    }
    const auto play_pos = params->constFind(WorkRenderingRequestEvent::kPlayPos);
    if (play_pos != params->cend()) {
        sort->SetPlayPos(play_pos->toDouble());
    }
    std::lock_guard<std::mutex> lock(*mutex);
    sort->Sort(waiting);
}

void WRReleaseHandler::handle(WRStubMap* /*stubs*/, WRPluginMap* plugins, const WRParams* params, std::mutex* mutex,
                              std::condition_variable* /*condition*/, WRFragmentMap* fragments,
                              WRWaitingQueues* waiting, WRRunningSets* running, RenderingResultCache* cache,
                              std::atomic<bool>* interrupted, std::atomic<bool>* /*released*/,
                              WRRequestId* /*request_id*/) {
    if (auto* statistics = FindPlugin<WRStatisticsPlugin>(*plugins, WRStatisticsPlugin::kName)) {
        statistics->Report(0, QStringLiteral("工程被关闭"), true);
    }
    ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "10.0 释放 Work Rendering 资源...";
    {
        std::lock_guard<std::mutex> lock(*mutex);
        if (auto* shutdown = FindPlugin<WRShutdownPlugin>(*plugins, WRShutdownPlugin::kName)) {
            shutdown->Shutdown(*params, waiting, running, interrupted);
        }
        WRReleasePlugin::Release(fragments, waiting, running, cache);
    }
    emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(
        WorkRenderingResponseEvent(WorkRenderingResponseEvent::kReleased));
}

}  // namespace zerlin
