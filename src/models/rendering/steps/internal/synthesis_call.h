#pragma once
// The one shape of every synthesis call, shared by the four calls of WRSynthesisCalls.

#include <memory>

#include <QString>

#include <glog/logging.h>
#include <grpcpp/client_context.h>

#include "ai/engine/fragment_feature.h"
#include "models/rendering/steps/grpc_call_context.h"
#include "models/rendering/wr_call_registry.h"
#include "zeriradizu_singing_v3.grpc.pb.h"

namespace zerlin::detail {

using SynthesisStub = ZW::Singing::ZeriradizuSinging::Stub;

struct SynthesisCallShape {
    SynthesisMethod method;
    int build_failure;
    int call_failure;
    const char* build_failure_log;   // null: a failed build is not logged
    bool log_failed_request;         // the request's text form (lyrics and notes, no headers)
    const char* success_log;         // null: success is not logged
};

/// Builds the request, calls the service with a fresh context and stores the reply on success;
/// on failure writes the three outputs and leaves the fragment as it was. `build` is the request
/// builder, `call` invokes the stub's method, `store` puts the reply into the fragment.
template <typename Request, typename Reply, typename Build, typename Call, typename Store>
void RunSynthesisCall(const SynthesisCallShape& shape, const QString& request_id, std::shared_ptr<SynthesisStub> stub,
                      const std::shared_ptr<FragmentFeature>& fragment, Build build, Call call, Store store,
                      int& error_code, int& grpc_code, QString& error_text) {
    Request request;
    auto reply = std::make_shared<Reply>();
    // Made before the build, so the deadline covers building too.
    std::unique_ptr<grpc::ClientContext> context = MakeGrpcClientContext(request_id, shape.method, fragment);
    if (build(&request, fragment) != 0) {
        error_code = shape.build_failure;
        if (shape.build_failure_log != nullptr) {
            LOG(INFO) << shape.build_failure_log;
        }
        return;
    }
    if (!stub) {
        // No endpoint was ever set for this call: fail like an unreachable service, never crash.
        error_code = shape.call_failure;
        grpc_code = static_cast<int>(grpc::StatusCode::UNAVAILABLE);
        error_text = QStringLiteral("no synthesis endpoint");
        return;
    }
    grpc::Status status;
    {
        // A release cancels it rather than waiting out the deadline.
        const WRCallRegistry::Call in_flight(context.get());
        status = call(*stub, context.get(), request, reply.get());
    }
    if (!status.ok()) {
        error_code = shape.call_failure;
        grpc_code = static_cast<int>(status.error_code());
        error_text = QString::fromStdString(status.error_message());
        if (shape.log_failed_request) {
            LOG(INFO) << request.DebugString();
        }
        return;
    }
    store(*fragment, std::move(reply));
    if (shape.success_log != nullptr) {
        LOG(INFO) << shape.success_log;
    }
}

}   // namespace zerlin::detail
