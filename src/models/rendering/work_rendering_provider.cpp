#include "models/rendering/work_rendering_provider.h"

#include <grpcpp/grpcpp.h>

#include "common/log_line.h"
#include "models/model_provider.h"
#include "models/rendering/grpc_warm_up.h"
#include "models/rendering/plugins/cached/wr_cached_plugin.h"
#include "models/rendering/plugins/cleaning/wr_cleaning_pattern_group_plugin.h"
#include "models/rendering/plugins/delivery/wr_delivery_task_plugin.h"
#include "models/rendering/plugins/enqueue/wr_enqueue_task_plugin.h"
#include "models/rendering/plugins/merge/wr_merge_fragment_plugin.h"
#include "models/rendering/plugins/pattern_info/wr_pattern_info_plugin.h"
#include "models/rendering/plugins/quantified/wr_quantified_plugin.h"
#include "models/rendering/plugins/request/wr_request_addition_meta_data_plugin.h"
#include "models/rendering/plugins/request/wr_request_base_meta_data_plugin.h"
#include "models/rendering/plugins/request/wr_request_rap_meta_data_plugin.h"
#include "models/rendering/plugins/request/wr_request_wave_data_plugin.h"
#include "models/rendering/plugins/shutdown/wr_shutdown_plugin.h"
#include "models/rendering/plugins/sort/wr_sort_plugin.h"
#include "models/rendering/plugins/split/wr_split_plugin.h"
#include "models/rendering/plugins/statistics/wr_statistics_plugin.h"
#include "models/rendering/rendering_handler_interface.h"
#include "models/rendering/synthesis_channel.h"
#include "models/rendering/synthesis_endpoint.h"
#include "models/rendering/work_rendering_scheduler.h"
#include "models/rendering/wr_change_url_handler.h"
#include "models/rendering/wr_pattern_rendering_handler.h"
#include "models/rendering/wr_seek_pos_handler.h"
#include "models/rendering/wr_shutdown_handler.h"

namespace zerlin {

WorkRenderingProvider::WorkRenderingProvider(QObject* parent) : ModelProviderInterface(parent) {}

WorkRenderingProvider::~WorkRenderingProvider() {
    state_->interrupted.store(true);
    state_->released.store(true);
    // Calls blocked on the service end now, not at their deadline.
    state_->calls.CancelAll();
    {
        // Under the mutex: a task may be in its delivery step right now.
        std::lock_guard<std::mutex> lock(state_->mutex);
        for (WRWaitingQueue& queue : state_->waiting) {
            queue.clear();
        }
        for (WRRunningSet& set : state_->running) {
            set.clear();
        }
        state_->cache.Clear();
    }
    state_->condition.notify_all();
    if (scheduler_ != nullptr) {
        emit scheduler_->SnRelease();
    }
    qDeleteAll(handlers_);
    handlers_.clear();
    // The plugins go with the shared state, when the last task still holding it has ended; the
    // scheduler, our child, waits for its loop and its pool when it is deleted.
}

void WorkRenderingProvider::SlThreadInit() {
    ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "1.0 Work合成主线程初始化";
    InitGrpcRequest();
    InitPlugins();

    scheduler_ = new WorkRenderingScheduler(state_, this);
    // Direct: the release must run even when the provider is destroyed on another thread.
    connect(scheduler_, &WorkRenderingScheduler::SnRelease, scheduler_, &WorkRenderingScheduler::SlRelease,
            Qt::DirectConnection);
    connect(scheduler_, &WorkRenderingScheduler::SnRelease, scheduler_, &QThread::quit, Qt::DirectConnection);
    scheduler_->start(QThread::HighestPriority);

    ModelProvider* bus = ModelProvider::GetInstance();
    connect(bus, &ModelProvider::SnReqRenderingByWorkRendering, this, &WorkRenderingProvider::SlReqRendering);
    emit bus->SnGrpcInitSuccess();
}

void WorkRenderingProvider::InitGrpcRequest() {
    QString endpoint = ModelProvider::GetInstance()->GetSettingString(
        kEndpointGroup, kEndpointKey, QString::fromLatin1(kDefaultSynthesisEndpoint));
    if (!IsSynthesisEndpoint(endpoint)) {
        ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "1.1 GRPC初始化：无效地址 " << endpoint << "，使用默认地址";
        endpoint = QString::fromLatin1(kDefaultSynthesisEndpoint);
    }
    ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "1.1 GRPC初始化，默认Url：" << endpoint;
    // Creating the channel does not connect: an unreachable service shows only in the calls.
    auto channel = CreateSynthesisChannel(endpoint.toStdString(), grpc::InsecureChannelCredentials());
    auto stub = std::make_shared<ZW::Singing::ZeriradizuSinging::Stub>(channel);
    state_->stubs.Set(WRRequestBaseMetaDataPlugin::kName, stub);
    state_->stubs.Set(WRRequestAdditionMetaDataPlugin::kName, stub);
    state_->stubs.Set(WRRequestWaveDataPlugin::kName, stub);
    // The stub's channel now keeps gRPC's engine running.
    EndGrpcWarmUp();
}

void WorkRenderingProvider::InitPlugins() {
    WRPluginMap& plugins = state_->plugins;
    plugins.insert(WRQuantifiedPlugin::kName, new WRQuantifiedPlugin);
    plugins.insert(WRSplitPlugin::kName, new WRSplitPlugin);
    plugins.insert(WRCleaningPatternGroupPlugin::kName, new WRCleaningPatternGroupPlugin);
    plugins.insert(WRMergeFragmentPlugin::kName, new WRMergeFragmentPlugin);
    plugins.insert(WRPatternInfoPlugin::kName, new WRPatternInfoPlugin);
    plugins.insert(WRCachedPlugin::kName, new WRCachedPlugin);
    plugins.insert(WREnqueueTaskPlugin::kName, new WREnqueueTaskPlugin);
    plugins.insert(WRRequestBaseMetaDataPlugin::kName, new WRRequestBaseMetaDataPlugin);
    plugins.insert(WRRequestRapMetaDataPlugin::kName, new WRRequestRapMetaDataPlugin);
    plugins.insert(WRRequestAdditionMetaDataPlugin::kName, new WRRequestAdditionMetaDataPlugin);
    plugins.insert(WRRequestWaveDataPlugin::kName, new WRRequestWaveDataPlugin);
    plugins.insert(WRSortPlugin::kName, new WRSortPlugin);
    plugins.insert(WRDeliveryTaskPlugin::kName, new WRDeliveryTaskPlugin);
    plugins.insert(WRShutdownPlugin::kName, new WRShutdownPlugin);
    plugins.insert(WRStatisticsPlugin::kName, new WRStatisticsPlugin);
}

RenderingHandlerInterface* WorkRenderingProvider::GetHandler(int type) {
    const auto it = handlers_.constFind(type);
    if (it != handlers_.cend()) {
        return it.value();
    }
    RenderingHandlerInterface* handler = nullptr;
    switch (type) {
        case WorkRenderingRequestEvent::kChangeServer:
            handler = new WRChangeUrlHandler;
            break;
        case WorkRenderingRequestEvent::kSinging:
            handler = new WRSingingHandler;
            break;
        case WorkRenderingRequestEvent::kParameters:
            handler = new WRParameterHandler;
            break;
        case WorkRenderingRequestEvent::kSeek:
            handler = new WRSeekPosHandler;
            break;
        case WorkRenderingRequestEvent::kInterrupt:
            handler = new WRShutdownHandler;
            break;
        case WorkRenderingRequestEvent::kRelease:
            handler = new WRReleaseHandler;
            break;
        default:
            break;
    }
    handlers_.insert(type, handler);
    return handler;
}

void WorkRenderingProvider::SlReqRendering(zerlin::WorkRenderingRequestEvent request) {
    ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "Request Work Rendering，任务类型：" << request.GetTypeName();
    RenderingHandlerInterface* handler = GetHandler(request.type());
    if (handler == nullptr) {
        return;
    }
    WRSharedState& s = *state_;
    handler->handle(&s.stubs, &s.plugins, &request.params(), &s.mutex, &s.condition, &s.fragments, &s.waiting,
                    &s.running, &s.cache, &s.interrupted, &s.released, &s.request_id);
}

}  // namespace zerlin
