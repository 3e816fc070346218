#include "models/rendering/wr_change_url_handler.h"

#include <grpcpp/grpcpp.h>

#include <QDebug>

#include "common/log_line.h"
#include "models/rendering/plugins/release/wr_release_plugin.h"
#include "models/rendering/plugins/request/wr_request_addition_meta_data_plugin.h"
#include "models/rendering/plugins/request/wr_request_base_meta_data_plugin.h"
#include "models/rendering/plugins/request/wr_request_wave_data_plugin.h"
#include "models/rendering/plugins/shutdown/wr_shutdown_plugin.h"
#include "models/rendering/plugins/statistics/wr_statistics_plugin.h"
#include "models/rendering/synthesis_channel.h"
#include "models/rendering/synthesis_endpoint.h"
#include "models/rendering/work_rendering_request_event.h"
#include "models/rendering/wr_stub_map.h"

namespace zerlin {

void WRChangeUrlHandler::handle(WRStubMap* stubs, WRPluginMap* plugins, const WRParams* params, std::mutex* mutex,
                                std::condition_variable* /*condition*/, WRFragmentMap* fragments,
                                WRWaitingQueues* waiting, WRRunningSets* running, RenderingResultCache* cache,
                                std::atomic<bool>* interrupted, std::atomic<bool>* /*released*/,
                                WRRequestId* /*request_id*/) {
    const auto clear_it = params->find(WorkRenderingRequestEvent::kClearCache);
    const bool clearing = clear_it == params->end() || clear_it->toBool();
    if (clearing) {
        if (auto* statistics = FindPlugin<WRStatisticsPlugin>(*plugins, WRStatisticsPlugin::kName)) {
            statistics->Report(0, QStringLiteral("切换合成Url，打断合成"), true);
        }
        std::lock_guard<std::mutex> lock(*mutex);
        if (auto* shutdown = FindPlugin<WRShutdownPlugin>(*plugins, WRShutdownPlugin::kName)) {
            shutdown->Shutdown(*params, waiting, running, interrupted);
        }
        WRReleasePlugin::Release(fragments, waiting, running, cache);
    }

    const std::shared_ptr<grpc::ChannelCredentials> credentials = grpc::InsecureChannelCredentials();
    QString printed;
    QDebug(&printed) << *params;
    ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "更换合成地址，参数：" << printed;

    struct Target {
        const QString& param;
        const char* stub_key;
    };
    const Target targets[] = {
        {WorkRenderingRequestEvent::kBaseMetaUrl, WRRequestBaseMetaDataPlugin::kName},
        {WorkRenderingRequestEvent::kAdditionMetaUrl, WRRequestAdditionMetaDataPlugin::kName},
        {WorkRenderingRequestEvent::kWaveUrl, WRRequestWaveDataPlugin::kName},
    };
    for (const Target& target : targets) {
        const auto it = params->find(target.param);
        if (it == params->end()) {
            continue;
        }
        const QString endpoint = it->toString();
        if (!IsSynthesisEndpoint(endpoint)) {
            // The calls carry the user's token: only a plain host:port may receive them.
            ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "更换合成地址：忽略无效地址 " << target.param << "=" << endpoint;
            continue;
        }
        auto channel = CreateSynthesisChannel(endpoint.toStdString(), credentials);
        stubs->Set(target.stub_key, std::make_shared<ZW::Singing::ZeriradizuSinging::Stub>(channel));
    }
}

}  // namespace zerlin
