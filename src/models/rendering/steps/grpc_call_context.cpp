/*
 * Builds the client context for one synthesis call: metadata first, then the deadline, all before
 * the caller starts the call, because gRPC sends the metadata the context holds at that point. The
 * common headers are collected in a map and turned into UTF-8 text one by one. No headers are kept
 * between calls, so each context reads the credentials current at that moment.
 */
#include "models/rendering/steps/grpc_call_context.h"

#include <QCoreApplication>
#include <QSysInfo>

#include <grpcpp/client_context.h>

#include "ai/engine/fragment_feature.h"
#include "models/credentials.h"

namespace zerlin {

namespace {

constexpr int kApplicationVersionCode = 42;
constexpr char kPartnerId[] = "123";

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

}   // namespace

QMap<QString, QVariant> GetGrpcCommonHeaders() {
    QMap<QString, QVariant> headers;
    headers.insert(QStringLiteral("authorization"),
                   QStringLiteral("Bearer ") + CurrentCredentials().GetRefreshToken());
    headers.insert(QStringLiteral("platform-with-version"), QSysInfo::prettyProductName());
    headers.insert(QStringLiteral("architecture-abi"), QSysInfo::currentCpuArchitecture());
    // Stored as an integer; toString turns it into "42" when the header is added.
    headers.insert(QStringLiteral("application-version-code"), kApplicationVersionCode);
    headers.insert(QStringLiteral("application-version-name"), QCoreApplication::applicationVersion());
    return headers;
}

std::unique_ptr<grpc::ClientContext> MakeGrpcClientContext(const QString& request_id, SynthesisMethod method,
                                                           const std::shared_ptr<FragmentFeature>& fragment) {
    // A gRPC client context serves a single call and cannot be reused, so each call gets its own.
    auto context = std::make_unique<grpc::ClientContext>();
    if (method == SynthesisMethod::kBaseMetadata || method == SynthesisMethod::kRapMetadata) {
        // Base64 keeps any lyric (Chinese included) within what a header value may hold.
        const QString lyrics = fragment ? fragment->lyric_text() : QString();
        // Without a fragment the header is still sent, with an empty value.
        context->AddMetadata("pattern-info", lyrics.toUtf8().toBase64().toStdString());
    }
    const QMap<QString, QVariant> common = GetGrpcCommonHeaders();
    for (auto it = common.cbegin(); it != common.cend(); ++it) {   // QMap iterates in name order
        context->AddMetadata(Utf8(it.key()), Utf8(it.value().toString()));
    }
    context->AddMetadata("trace-id", Utf8(request_id));
    context->AddMetadata("partner-id", kPartnerId);
    // A fixed point in time, counted from here: 2 s spent before the call starts leave it 28 s.
    context->set_deadline(std::chrono::system_clock::now() + kSynthesisCallDeadline);
    return context;
}

}   // namespace zerlin
