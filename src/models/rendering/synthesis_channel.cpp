#include "models/rendering/synthesis_channel.h"

#include <grpcpp/grpcpp.h>

#include "ai/engine/split_util.h"

namespace zerlin {

namespace {

constexpr int kFirstReconnectMs = 1000;
// A wave reply is the longest fragment's audio as the service encodes it: at most 48 kHz, two
// channels of 32-bit float (gRPC's 4 MB default held 47 s of 16-bit mono), and room for the
// container and the message around it.
constexpr int kLargestReplyBytes = static_cast<int>(kLongestFragmentSeconds * 48000 * 2 * 4) + 64 * 1024;

}  // namespace

grpc::ChannelArguments SynthesisChannelArguments() {
    grpc::ChannelArguments arguments;
    arguments.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, kFirstReconnectMs);
    arguments.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, kSynthesisReconnectMaxMs);
    arguments.SetMaxReceiveMessageSize(kLargestReplyBytes);
    return arguments;
}

std::shared_ptr<grpc::Channel> CreateSynthesisChannel(const std::string& endpoint,
                                                      const std::shared_ptr<grpc::ChannelCredentials>& credentials) {
    return grpc::CreateCustomChannel(endpoint, credentials, SynthesisChannelArguments());
}

}  // namespace zerlin
