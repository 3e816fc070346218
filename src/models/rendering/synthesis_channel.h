#pragma once
#include <memory>
#include <string>

#include <grpcpp/support/channel_arguments.h>

namespace grpc {
class Channel;
class ChannelCredentials;
}  // namespace grpc

namespace zerlin {

/// Longest wait between two attempts to connect again to a synthesis service that went away.
inline constexpr int kSynthesisReconnectMaxMs = 5000;

/// What every synthesis channel is made with: the reconnect back-off (a first wait of a second,
/// growing to kSynthesisReconnectMaxMs) and the largest reply accepted.
grpc::ChannelArguments SynthesisChannelArguments();

/// A channel to the synthesis service at `endpoint` ("host:port"). After an outage it tries to
/// connect again at least every kSynthesisReconnectMaxMs instead of gRPC's default of up to two
/// minutes, during which every call fails at once: a service that comes back is used within
/// seconds. Creating it does not connect.
std::shared_ptr<grpc::Channel> CreateSynthesisChannel(const std::string& endpoint,
                                                      const std::shared_ptr<grpc::ChannelCredentials>& credentials);

}  // namespace zerlin
