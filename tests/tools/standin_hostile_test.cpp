// The built stand-ins as `make run` starts them, each its own process on a free port, sent requests
// no editor sends: every one is refused or answered within bounds, the process keeps serving with
// its memory in bounds and no sanitizer report, and it stops on SIGTERM even while it sings.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "support/peak_memory.h"
#include "tools/standin_processes.h"

namespace {

using namespace standin_processes;

constexpr long kMaxGrowthMb = 100;

TEST(StandinHostileRequests, SynthesisStandinRefusesOrBoundsEveryOneAndStopsWhileSinging) {
    StandinProcess standin(ZERLIN_SYNTHESIS_STANDIN);
    const std::string port = standin.WaitFor("listening on 127\\.0\\.0\\.1:([0-9]+)");
    ASSERT_FALSE(port.empty()) << standin.Errors();
    // Every syllable analysed: the memory measured below is the requests' own.
    ASSERT_FALSE(standin.WaitFor("([0-9]+) of [0-9]+ syllables analysed").empty()) << standin.Errors();
    auto stub = ZW::Singing::ZeriradizuSinging::NewStub(
        grpc::CreateChannel("127.0.0.1:" + port, grpc::InsecureChannelCredentials()));
    ASSERT_TRUE(SendWave(*stub, Phrase(6)).status.ok()) << "an ordinary request first";

    for (const HostileRequest& hostile : HostileSynthesisRequests()) {
        Answer answer;
        const long growth = zerlin::test::PeakGrowthMb([&] { answer = hostile.send(*stub); }, std::to_string(standin.Pid()));
        if (hostile.refused) {
            EXPECT_EQ(answer.status.error_code(), grpc::StatusCode::INVALID_ARGUMENT)
                << hostile.name << ": " << answer.status.error_message();
            EXPECT_FALSE(answer.status.error_message().empty()) << hostile.name << " says why";
        } else {
            EXPECT_TRUE(answer.status.ok()) << hostile.name << ": " << answer.status.error_message();
            EXPECT_EQ(answer.bytes, answer.expected_wav_bytes) << hostile.name;
        }
        EXPECT_GE(growth, 0) << "the kernel resets the peak";
        EXPECT_LT(growth, kMaxGrowthMb) << hostile.name;
        ASSERT_TRUE(standin.Running()) << hostile.name << "\n" << standin.Errors();
    }
    EXPECT_TRUE(SendWave(*stub, Phrase(6)).status.ok()) << "still serving";

    // The longest wave takes a while; cancelled while it is sung, it stops being sung.
    grpc::ClientContext cancelled;
    SetSafetyDeadline(cancelled);
    auto call = std::async(std::launch::async, [&] { return SendWave(*stub, LongestPhrase(), &cancelled); });
    const auto answered = [&call] { return call.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    ASSERT_TRUE(BusyFor(standin, 0.3, answered)) << "the long wave was still being sung";
    cancelled.TryCancel();
    EXPECT_EQ(call.get().status.error_code(), grpc::StatusCode::CANCELLED);
    EXPECT_FALSE(standin.WaitFor("(\\(stopped: the call was cancelled\\))").empty());

    // SIGTERM while another one is sung: the process ends, with status 0.
    call = std::async(std::launch::async, [&] { return SendWave(*stub, LongestPhrase()); });
    ASSERT_TRUE(BusyFor(standin, 0.3, answered)) << "the long wave was still being sung";
    const int status = standin.Terminate();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status << "\n" << standin.Errors();
    EXPECT_FALSE(call.get().status.ok()) << "the wave was not finished";
    EXPECT_FALSE(HasSanitizerReport(standin.Errors())) << standin.Errors();
}

TEST(StandinHostileRequests, RestStandinRefusesWhatItCannotParseAndKeepsServing) {
    StandinProcess standin(ZERLIN_REST_STANDIN);
    const std::string port_text = standin.WaitFor("listening on http://127\\.0\\.0\\.1:([0-9]+)");
    ASSERT_FALSE(port_text.empty()) << standin.Errors();
    const int port = std::stoi(port_text);
    ASSERT_EQ(SendRaw(port, OrdinaryHttpRequest(), false).status_line.rfind("HTTP/1.1 404", 0), 0U);

    for (const HostileHttpRequest& hostile : HostileHttpRequests()) {
        RawAnswer answer;
        const long growth =
            zerlin::test::PeakGrowthMb([&] { answer = SendRaw(port, hostile.bytes, true); }, std::to_string(standin.Pid()));
        EXPECT_EQ(answer.status_line.rfind(hostile.status, 0), 0U) << hostile.name << ": " << answer.status_line;
        EXPECT_TRUE(answer.closed) << hostile.name;
        EXPECT_GE(growth, 0) << "the kernel resets the peak";
        EXPECT_LT(growth, kMaxGrowthMb) << hostile.name;
        ASSERT_TRUE(standin.Running()) << hostile.name << "\n" << standin.Errors();
    }
    EXPECT_EQ(SendRaw(port, OrdinaryHttpRequest(), false).status_line.rfind("HTTP/1.1 404", 0), 0U) << "still serving";
    const int status = standin.Terminate();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_FALSE(HasSanitizerReport(standin.Errors())) << standin.Errors();
}

}  // namespace
