#include "center/diagnosis_center.h"

#include "models/model_provider.h"
#include "models/rendering/synthesis_endpoint.h"
#include "models/rendering/work_rendering_provider.h"
#include "models/rendering/work_rendering_request_event.h"

namespace zerlin {

DiagnosisCenter::DiagnosisCenter(QObject* parent, Clock clock)
    : QObject(parent), clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {
    period_start_ = clock_();
}

void DiagnosisCenter::RecordGrpcError(int status) {
    bool retest = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The whole entry is looked for, so status 1 is not taken for a part of 14.
        const QString entry = QStringLiteral("grpc error code: %1;").arg(status);
        if (!report_.contains(entry)) {
            report_ += entry;
        }
        const auto now = clock_();
        if (retests_ < kMaxRetests && now - period_start_ > kRetestPeriod) {
            ++retests_;
            period_start_ = now;
            retest = true;
        }
    }
    if (retest) {
        RequestTestRendering(false);
    }
}

void DiagnosisCenter::RequestTestRendering(bool clear_cache) {
    ModelProvider* bus = ModelProvider::GetInstance();
    // The endpoint the editor is configured for: re-testing must not move the user's calls away
    // from the service they chose.
    QString endpoint = bus->GetSettingString(WorkRenderingProvider::kEndpointGroup, WorkRenderingProvider::kEndpointKey,
                                             QString::fromLatin1(kDefaultSynthesisEndpoint));
    if (!IsSynthesisEndpoint(endpoint)) {
        endpoint = QString::fromLatin1(kDefaultSynthesisEndpoint);
    }
    WorkRenderingRequestEvent request(WorkRenderingRequestEvent::kChangeServer);
    request.SetParam(WorkRenderingRequestEvent::kClearCache, clear_cache);
    request.SetParam(WorkRenderingRequestEvent::kBaseMetaUrl, endpoint);
    request.SetParam(WorkRenderingRequestEvent::kAdditionMetaUrl, endpoint);
    request.SetParam(WorkRenderingRequestEvent::kWaveUrl, endpoint);
    emit bus->SnReqRenderingByWorkRendering(request);
}

QString DiagnosisCenter::report() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return report_;
}

int DiagnosisCenter::retest_count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return retests_;
}

}  // namespace zerlin
