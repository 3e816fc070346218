#pragma once
// A rendering task's failure report, as the editors' tests feed it to the rendering state.
#include <QString>
#include <QVariant>

#include "ai/engine/fragment_feature.h"
#include "models/model_provider.h"
#include "models/rendering/work_rendering_request_event.h"

namespace zerlin::test {

/// What a rendering task sends on the bus when one of its calls for the fragment failed: the gRPC
/// status (0: none), the service's own text, the pipeline's error code and whether the call found
/// no working connection.
inline void ReportFragmentFailure(quint64 hash_id, int grpc_code, const QString& service_text = {},
                                  int error_code = 26, bool connection_lost = false) {
    FragmentFeature fragment;
    fragment.set_hash_id(hash_id);
    WorkRenderingRequestEvent report(WorkRenderingRequestEvent::kInterrupt);
    report.SetParam(WorkRenderingRequestEvent::kTargetFragment, QVariant::fromValue(fragment));
    report.SetParam(WorkRenderingRequestEvent::kErrorCode, error_code);
    if (grpc_code != 0) {
        report.SetParam(WorkRenderingRequestEvent::kGrpcCode, grpc_code);
    }
    if (!service_text.isEmpty()) {
        report.SetParam(WorkRenderingRequestEvent::kSysErrorInfo, service_text);
    }
    if (connection_lost) {
        report.SetParam(WorkRenderingRequestEvent::kConnectionLost, true);
    }
    emit ModelProvider::GetInstance()->SnReqRenderingByWorkRendering(report);
}

}  // namespace zerlin::test
