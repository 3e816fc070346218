#include "models/rendering/synthesis_channel.h"

#include <grpcpp/grpcpp.h>

namespace zerlin {

namespace {

constexpr int kFirstReconnectMs = 1000;

}  // namespace

std::shared_ptr<grpc::Channel> CreateSynthesisChannel(const std::string& endpoint,
                                                      const std::shared_ptr<grpc::ChannelCredentials>& credentials) {
    grpc::ChannelArguments arguments;
    arguments.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, kFirstReconnectMs);
    arguments.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, kSynthesisReconnectMaxMs);
    return grpc::CreateCustomChannel(endpoint, credentials, arguments);
}

}  // namespace zerlin
