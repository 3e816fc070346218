/*
 * Points synthesis calls at new endpoints by storing a fresh stub and channel per named address,
 * after first dropping the current work unless told not to. Calls already running keep the stub
 * they copied at their start; later calls pick up the replacement.
 */
#include "models/rendering/wr_change_url_handler.h"

#include <grpcpp/grpcpp.h>

#include <QDebug>

#include "common/log_line.h"
#include "models/rendering/synthesis_channel.h"
#include "models/rendering/synthesis_endpoint.h"
#include "models/rendering/work_rendering_request_event.h"
#include "models/rendering/wr_shared_state.h"
#include "models/rendering/wr_stub_map.h"

namespace zerlin {

void WRChangeUrlHandler::handle(WRSharedState& state, const WRParams& params) {
    WRPipeline& steps = state.pipeline;
    const auto clear_it = params.find(WorkRenderingRequestEvent::kClearCache);
    // Clearing is the default: a request without the flag clears, and only a value that converts
    // to false keeps the work.
    const bool clearing = clear_it == params.end() || clear_it->toBool();
    if (clearing) {
        steps.statistics.Report(0, QStringLiteral("切换合成Url，打断合成"), true);
        // One lock spans both steps, so no task can deliver between the shutdown and the release.
        std::lock_guard<std::mutex> lock(state.mutex);
        steps.shutdown.Shutdown(params, &state.waiting, &state.running, &state.interrupted);
        steps.release.Release(&state.fragments, &state.waiting, &state.running, &state.cache);
    }

    const std::shared_ptr<grpc::ChannelCredentials> credentials = grpc::InsecureChannelCredentials();
    QString printed;
    QDebug(&printed) << params;
    ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "更换合成地址，参数：" << printed;

    struct Target {
        const QString& param;
        WRStubKey stub_key;
    };
    const Target targets[] = {
        {WorkRenderingRequestEvent::kBaseMetaUrl, WRStubKey::kBaseMetadata},
        {WorkRenderingRequestEvent::kAdditionMetaUrl, WRStubKey::kAdditionMetadata},
        {WorkRenderingRequestEvent::kWaveUrl, WRStubKey::kWave},
    };
    for (const Target& target : targets) {
        // An address left out keeps its stub: a request with only kWaveUrl replaces kWave and
        // leaves both metadata stubs alone.
        const auto it = params.find(target.param);
        if (it == params.end()) {
            continue;
        }
        const QString endpoint = it->toString();
        if (!IsSynthesisEndpoint(endpoint)) {
            // The calls carry the user's token: only a plain host:port may receive them.
            ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "更换合成地址：忽略无效地址 " << target.param << "=" << endpoint;
            // Skips this target only; its old stub stays, and any clearing above has already
            // happened.
            continue;
        }
        auto channel = CreateSynthesisChannel(endpoint.toStdString(), credentials);
        // The channel is stored too because RunCall reads its state to tell a lost connection from
        // other failures.
        state.stubs.Set(target.stub_key, std::make_shared<ZW::Singing::ZeriradizuSinging::Stub>(channel), channel);
    }
}

void WRConnectHandler::handle(WRSharedState& state, const WRParams& /*params*/) {
    ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "连接合成服务";
    state.connectivity.ConnectNow();
}

}  // namespace zerlin
