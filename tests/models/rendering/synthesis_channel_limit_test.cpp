// The largest reply the editor's synthesis channel must take: the wave of the longest fragment the
// splitter makes, at the richest audio the service may send.
#include <gtest/gtest.h>

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <string>

#include "ai/engine/split_util.h"
#include "fakes/fake_synthesis_service.h"
#include "models/rendering/synthesis_channel.h"

namespace {

using zerlin::FakeSynthesisServer;
using zerlin::FakeSynthesisService;

// 48 kHz, two channels of 32-bit float.
constexpr double kRichestAudioBytesPerSecond = 48000.0 * 2 * 4;

grpc::Status FetchWaveOf(size_t bytes, std::string* received) {
    FakeSynthesisServer server(FakeSynthesisServer::Transport::kLoopback);
    if (!server.is_running()) {
        return grpc::Status(grpc::StatusCode::UNKNOWN, "no server");
    }
    server.service().SetScript(FakeSynthesisService::Method::kWave,
                               FakeSynthesisService::Editing(FakeSynthesisService::EditReply<ZW::Singing::WaveReply>(
                                   [bytes](ZW::Singing::WaveReply& reply) { reply.set_wavedata(std::string(bytes, 'w')); })));
    const auto stub = ZW::Singing::ZeriradizuSinging::NewStub(
        zerlin::CreateSynthesisChannel(server.address(), grpc::InsecureChannelCredentials()));
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(60));
    ZW::Singing::SingingRequest request;
    ZW::Singing::WaveReply reply;
    const grpc::Status status = stub->FetchWave(&context, request, &reply);
    *received = reply.wavedata();
    return status;
}

// gRPC's default of 4 MB refused with RESOURCE_EXHAUSTED any wave past about 47 s of 16-bit mono.
TEST(SynthesisChannelLimitTest, TheLongestFragmentsWaveArrives) {
    const auto bytes = static_cast<size_t>(zerlin::kLongestFragmentSeconds * kRichestAudioBytesPerSecond);
    std::string received;
    const grpc::Status status = FetchWaveOf(bytes, &received);
    ASSERT_TRUE(status.ok()) << status.error_code() << " " << status.error_message();
    EXPECT_EQ(received.size(), bytes);
}

}  // namespace
