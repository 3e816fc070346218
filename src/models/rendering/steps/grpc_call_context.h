#pragma once

#include <chrono>
#include <memory>

#include <QMap>
#include <QString>
#include <QVariant>

namespace grpc {
class ClientContext;
}

namespace zerlin {

class FragmentFeature;

/// The four methods of the synthesis service the pipeline calls.
enum class SynthesisMethod { kBaseMetadata, kRapMetadata, kAdditionMetadata, kWave };

/// Every synthesis call gives up after this long and fails with deadline-exceeded.
inline constexpr std::chrono::seconds kSynthesisCallDeadline{30};

/// The five headers every synthesis call carries: "authorization" ("Bearer " + the account's token),
/// "platform-with-version", "architecture-abi", "application-version-code" (42) and
/// "application-version-name". Read afresh on each call; any thread. Holds the token: never log it.
QMap<QString, QVariant> GetGrpcCommonHeaders();

/// A fresh context for one call of `method`: "pattern-info" (Base64 of the lyric text) on base and
/// rap calls, the common headers, "trace-id" = `request_id`, "partner-id", and the deadline.
std::unique_ptr<grpc::ClientContext> MakeGrpcClientContext(const QString& request_id, SynthesisMethod method,
                                                           const std::shared_ptr<FragmentFeature>& fragment);

}   // namespace zerlin
