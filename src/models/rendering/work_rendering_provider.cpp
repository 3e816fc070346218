#include "models/rendering/work_rendering_provider.h"

#include <grpcpp/grpcpp.h>

#include "common/log_line.h"
#include "models/model_provider.h"
#include "models/rendering/grpc_warm_up.h"
#include "models/rendering/rendering_handler_interface.h"
#include "models/rendering/synthesis_channel.h"
#include "models/rendering/synthesis_endpoint.h"
#include "models/rendering/work_rendering_scheduler.h"
#include "models/rendering/wr_change_url_handler.h"
#include "models/rendering/wr_pattern_rendering_handler.h"
#include "models/rendering/wr_seek_pos_handler.h"
#include "models/rendering/wr_shutdown_handler.h"

namespace zerlin {

WorkRenderingProvider::WorkRenderingProvider(const Document* document, QObject* parent)
    : ModelProviderInterface(parent) {
    state_->document.store(document, std::memory_order_release);
}

WorkRenderingProvider::~WorkRenderingProvider() {
    state_->interrupted.store(true);
    state_->released.store(true);
    // Calls blocked on the service end now, not at their deadline.
    state_->calls.CancelAll();
    // Tasks may outlive us with the state; the watch does not: it reports on the bus.
    state_->connectivity.Stop();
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
    // The steps go with the shared state, when the last task still holding it has ended; the
    // scheduler, our child, waits for its loop and its pool when it is deleted.
}

void WorkRenderingProvider::SlThreadInit() {
    ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "1.0 Work合成主线程初始化";
    InitGrpcRequest();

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
    state_->stubs.Set(WRStubKey::kBaseMetadata, stub, channel);
    state_->stubs.Set(WRStubKey::kAdditionMetadata, stub, channel);
    state_->stubs.Set(WRStubKey::kWave, stub, channel);
    // The stub's channel now keeps gRPC's engine running.
    EndGrpcWarmUp();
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
        case WorkRenderingRequestEvent::kConnect:
            handler = new WRConnectHandler;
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
    handler->handle(*state_, request.params());
}

}  // namespace zerlin
