// The four synthesis calls against the fake service on a loopback port: headers, skipped calls,
// failures and the replies they store.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSysInfo>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include <grpcpp/grpcpp.h>

#include "ai/engine/fragment_feature.h"
#include "app/account/user_account.h"
#include "audio/support/log_capture.h"
#include "fakes/fake_synthesis_service.h"
#include "models/rendering/steps/grpc_call_context.h"
#include "models/rendering/steps/wr_synthesis_calls.h"
#include "models/rendering/synthesis_channel.h"
#include "models/rendering/synthesis_connectivity.h"

namespace {

using zerlin::FragmentFeature;
using Method = zerlin::FakeSynthesisService::Method;
using Stub = ZW::Singing::ZeriradizuSinging::Stub;
using Headers = std::multimap<std::string, std::string>;

const QString kRequestId = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
constexpr char kToken[] = "tok.eyJ1-1";

std::shared_ptr<zerlin::SyllableFeature> Sung(int frame, int pitch, const char* lyric) {
    auto syllable = std::make_shared<zerlin::SyllableFeature>();
    auto note = std::make_shared<zerlin::NoteFeature>(frame, pitch);
    note->set_lyric(lyric);
    syllable->notes().append(note);
    syllable->phone_ids() = {10, 20, 30};
    return syllable;
}

// Silence, two sung syllables, silence: the fake answers every call for it.
std::shared_ptr<FragmentFeature> SungFragment(const QString& lyrics = QStringLiteral("你好")) {
    auto f = std::make_shared<FragmentFeature>();
    f->syllables() = {zerlin::MakeSilenceSyllable(0), Sung(40, 60, "你"), Sung(100, 62, "好"),
                      zerlin::MakeSilenceSyllable(200)};
    f->set_phone_align_model_id("align");
    f->set_pitch_model_id("pitch");
    f->set_energy_model_id("energy");
    f->set_wave_model_id("voice");
    f->set_lyric_text(lyrics);
    return f;
}

// The headers this program sets: gRPC's own ("user-agent", "grpc-…", pseudo-headers) left out.
Headers OwnHeaders(const Headers& received) {
    Headers own;
    for (const auto& [name, value] : received) {
        if (name != "user-agent" && name.rfind("grpc-", 0) != 0 && name.rfind(':', 0) != 0) {
            own.emplace(name, value);
        }
    }
    return own;
}

struct Outputs {
    int code = 0;
    int grpc = 0;
    QString text;
};

class SynthesisCallsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.is_running());
        stub = ZW::Singing::ZeriradizuSinging::NewStub(grpc::CreateChannel(server.address(), grpc::InsecureChannelCredentials()));
        zerlin::UserAccount::GetInstance()->set_refresh_token(QString::fromUtf8(kToken));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.4"));
    }
    void TearDown() override { zerlin::UserAccount::GetInstance()->set_refresh_token({}); }

    void Base(std::shared_ptr<FragmentFeature>& f, Outputs& o) {
        zerlin::WRSynthesisCalls().RequestBaseMetaData(kRequestId, stub, f, o.code, o.grpc, o.text);
    }
    void Rap(std::shared_ptr<FragmentFeature>& f, Outputs& o) {
        zerlin::WRSynthesisCalls().RequestRapMetaData(kRequestId, stub, f, o.code, o.grpc, o.text);
    }
    void Addition(std::shared_ptr<FragmentFeature>& f, Outputs& o) {
        zerlin::WRSynthesisCalls().RequestAdditionMetaData(kRequestId, stub, f, o.code, o.grpc, o.text);
    }
    void Wave(std::shared_ptr<FragmentFeature>& f, Outputs& o) {
        zerlin::WRSynthesisCalls().RequestWaveData(kRequestId, stub, f, o.code, o.grpc, o.text);
    }

    zerlin::FakeSynthesisServer server{zerlin::FakeSynthesisServer::Transport::kLoopback};
    std::shared_ptr<Stub> stub;
};

TEST_F(SynthesisCallsTest, ASungFragmentGoesThroughAllThreeCallsWithTheirHeaders) {
    auto f = SungFragment();
    Outputs o;
    Base(f, o);
    Addition(f, o);
    Wave(f, o);
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.grpc, 0);
    EXPECT_TRUE(o.text.isEmpty());
    ASSERT_NE(f->base_metadata_reply(), nullptr);
    EXPECT_GT(f->base_metadata_reply()->predictedphones_size(), 0);
    ASSERT_NE(f->addition_metadata_reply(), nullptr);
    ASSERT_NE(f->wave_reply(), nullptr);
    EXPECT_FALSE(f->wave_reply()->wavedata().empty());

    const Headers common = {
        {"application-version-code", "42"},
        {"application-version-name", "1.2.4"},
        {"architecture-abi", QSysInfo::currentCpuArchitecture().toStdString()},
        {"authorization", std::string("Bearer ") + kToken},
        {"partner-id", "123"},
        {"platform-with-version", QSysInfo::prettyProductName().toUtf8().toStdString()},
        {"trace-id", kRequestId.toStdString()},
    };
    Headers with_lyrics = common;
    with_lyrics.emplace("pattern-info", "5L2g5aW9");   // Base64 of the UTF-8 bytes of 你好

    const auto calls = server.service().Calls();
    ASSERT_EQ(calls.size(), 3U);
    EXPECT_EQ(calls[0].method, Method::kBaseMetadata);
    EXPECT_EQ(OwnHeaders(calls[0].metadata), with_lyrics);
    EXPECT_EQ(calls[1].method, Method::kAdditionMetadata);
    EXPECT_EQ(OwnHeaders(calls[1].metadata), common);
    EXPECT_EQ(calls[2].method, Method::kWave);
    EXPECT_EQ(OwnHeaders(calls[2].metadata), common);
}

TEST_F(SynthesisCallsTest, ARapCallGoesToTheStubItIsGivenWithEmptyLyricsStillSent) {
    zerlin::FakeSynthesisServer base_endpoint(zerlin::FakeSynthesisServer::Transport::kLoopback);
    ASSERT_TRUE(base_endpoint.is_running());
    std::shared_ptr<Stub> base_stub =
        ZW::Singing::ZeriradizuSinging::NewStub(grpc::CreateChannel(base_endpoint.address(), grpc::InsecureChannelCredentials()));
    auto f = SungFragment(QString());
    f->set_is_rap(true);
    Outputs o;
    zerlin::WRSynthesisCalls().RequestRapMetaData(kRequestId, base_stub, f, o.code, o.grpc, o.text);
    EXPECT_EQ(o.code, 0);
    ASSERT_NE(f->rap_metadata_reply(), nullptr);
    EXPECT_EQ(f->base_metadata_reply(), nullptr);
    EXPECT_EQ(server.service().Calls().size(), 0U);
    const auto calls = base_endpoint.service().Calls();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].method, Method::kRapMetadata);
    const Headers own = OwnHeaders(calls[0].metadata);
    EXPECT_EQ(own.size(), 8U);
    ASSERT_EQ(own.count("pattern-info"), 1U);
    EXPECT_EQ(own.find("pattern-info")->second, "");
}

TEST_F(SynthesisCallsTest, AReplyAlreadyHeldMakesNoCallAndLeavesTheOutputs) {
    auto f = SungFragment();
    auto base = std::make_shared<ZW::Singing::MetadataReply>();
    f->set_base_metadata_reply(base);
    auto rap = std::make_shared<ZW::Singing::RapMetadataReply>();
    f->set_rap_metadata_reply(rap);
    Outputs o{7, 8, QStringLiteral("earlier")};
    Base(f, o);
    Rap(f, o);
    EXPECT_EQ(server.service().Calls().size(), 0U);
    EXPECT_EQ(f->base_metadata_reply(), base);
    EXPECT_EQ(f->rap_metadata_reply(), rap);
    EXPECT_EQ(o.code, 7);
    EXPECT_EQ(o.grpc, 8);
    EXPECT_EQ(o.text, QStringLiteral("earlier"));
    // The next step still runs.
    Outputs next;
    Addition(f, next);
    EXPECT_EQ(server.service().CallCount(Method::kAdditionMetadata), 1);
}

struct FailureCase {
    Method method;
    int code;
};

TEST_F(SynthesisCallsTest, ARejectedCallLeavesItsCodeTheGrpcStatusAndNoReply) {
    const FailureCase cases[] = {{Method::kBaseMetadata, 22}, {Method::kRapMetadata, 22},
                                 {Method::kAdditionMetadata, 24}, {Method::kWave, 26}};
    audio::test::LogCapture log;
    for (const FailureCase& c : cases) {
        server.service().ScriptNext(c.method, {grpc::StatusCode::UNAUTHENTICATED, "令牌已过期", {}, {}});
        auto f = SungFragment();
        Outputs ok;
        if (c.method == Method::kAdditionMetadata || c.method == Method::kWave) {
            Base(f, ok);
        }
        if (c.method == Method::kWave) {
            Addition(f, ok);
        }
        ASSERT_EQ(ok.code, 0);
        f->set_is_rap(c.method == Method::kRapMetadata);
        Outputs o;
        switch (c.method) {
            case Method::kBaseMetadata: Base(f, o); break;
            case Method::kRapMetadata: Rap(f, o); break;
            case Method::kAdditionMetadata: Addition(f, o); break;
            case Method::kWave: Wave(f, o); break;
        }
        EXPECT_EQ(o.code, c.code) << c.code;
        EXPECT_EQ(o.grpc, 16) << c.code;
        EXPECT_EQ(o.text, QStringLiteral("令牌已过期")) << c.code;
        EXPECT_EQ(f->rap_metadata_reply(), nullptr);
        if (c.method == Method::kBaseMetadata) {
            EXPECT_EQ(f->base_metadata_reply(), nullptr);
        }
        if (c.method == Method::kAdditionMetadata) {
            EXPECT_EQ(f->addition_metadata_reply(), nullptr);
        }
        EXPECT_EQ(f->wave_reply(), nullptr);
    }
    // Failed rap and addition calls log their request; the token travels only in the headers.
    EXPECT_FALSE(log.Contains(kToken));
    EXPECT_FALSE(log.Contains("authorization"));
}

TEST_F(SynthesisCallsTest, ABuildFailureMakesNoCallAndNamesNoStatus) {
    auto f = SungFragment();
    Outputs addition;
    Addition(f, addition);   // no metadata reply to build from
    EXPECT_EQ(addition.code, 23);
    EXPECT_EQ(addition.grpc, 0);
    EXPECT_TRUE(addition.text.isEmpty());
    f->set_base_metadata_reply(std::make_shared<ZW::Singing::MetadataReply>());
    Outputs wave;
    Wave(f, wave);   // no addition reply
    EXPECT_EQ(wave.code, 25);
    EXPECT_EQ(wave.grpc, 0);
    EXPECT_EQ(server.service().Calls().size(), 0U);
}

TEST_F(SynthesisCallsTest, AMissingStubFailsLikeAnUnreachableService) {
    auto f = SungFragment();
    Outputs o;
    zerlin::WRSynthesisCalls().RequestBaseMetaData(kRequestId, nullptr, f, o.code, o.grpc, o.text);
    EXPECT_EQ(o.code, 22);
    EXPECT_EQ(o.grpc, static_cast<int>(grpc::StatusCode::UNAVAILABLE));
    EXPECT_EQ(f->base_metadata_reply(), nullptr);
}

TEST(GrpcClientContext, GivesUpAfterThirtySeconds) {
    const auto before = std::chrono::system_clock::now();
    auto context = zerlin::MakeGrpcClientContext(kRequestId, zerlin::SynthesisMethod::kWave, nullptr);
    const auto after = std::chrono::system_clock::now();
    EXPECT_GE(context->deadline(), before + std::chrono::seconds(30));
    EXPECT_LE(context->deadline(), after + std::chrono::seconds(30));
}

// The GUI thread replaces the token while pool threads build their calls' headers: each call
// sees one whole token. Run under ThreadSanitizer to check the account's guard.
TEST(GrpcCommonHeaders, TokenReadsRaceFreeWithItsWriter) {
    auto* account = zerlin::UserAccount::GetInstance();
    const std::set<QString> allowed = {QStringLiteral("Bearer a-token"), QStringLiteral("Bearer another-token")};
    account->set_refresh_token(QStringLiteral("a-token"));
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!done) {
                const QString auth = zerlin::GetGrpcCommonHeaders().value(QStringLiteral("authorization")).toString();
                if (!allowed.contains(auth)) {
                    ++bad;
                }
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        account->set_refresh_token(i % 2 == 0 ? QStringLiteral("a-token") : QStringLiteral("another-token"));
    }
    done = true;
    for (auto& reader : readers) {
        reader.join();
    }
    account->set_refresh_token({});
    EXPECT_EQ(bad, 0);
}

}  // namespace

namespace {

// Fixed fault: after an outage gRPC's own reconnect wait grew up to two minutes, and every call
// in it failed at once, so a service that had come back went unused for that long whatever the
// editor retried. gRPC's back-off runs on the real clock and tells nothing of its waits, so what
// is checked is what the channel asks of it (a first wait of a second, growing to at most
// kSynthesisReconnectMaxMs instead of two minutes), and that a channel so made is used again once
// the service is back.
int IntArgument(const grpc::ChannelArguments& arguments, const char* key) {
    const grpc_channel_args raw = arguments.c_channel_args();
    for (size_t i = 0; i < raw.num_args; ++i) {
        if (std::string(raw.args[i].key) == key && raw.args[i].type == GRPC_ARG_INTEGER) {
            return raw.args[i].value.integer;
        }
    }
    return -1;
}

TEST(SynthesisChannelTest, AServiceThatComesBackIsReachedAgainWithACappedBackOff) {
    const grpc::ChannelArguments arguments = zerlin::SynthesisChannelArguments();
    EXPECT_EQ(IntArgument(arguments, GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS), 1000);
    EXPECT_EQ(IntArgument(arguments, GRPC_ARG_MAX_RECONNECT_BACKOFF_MS), zerlin::kSynthesisReconnectMaxMs);
    EXPECT_LE(zerlin::kSynthesisReconnectMaxMs, 10000) << "a service that is back waits this long to be used";

    zerlin::FakeSynthesisServer server(zerlin::FakeSynthesisServer::Transport::kLoopback);
    ASSERT_TRUE(server.is_running());
    const auto stub = ZW::Singing::ZeriradizuSinging::NewStub(
        zerlin::CreateSynthesisChannel(server.address(), grpc::InsecureChannelCredentials()));
    const auto call = [&stub] {
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(2));
        ZW::Singing::SingingRequest request;
        ZW::Singing::WaveReply reply;
        return stub->FetchWave(&context, request, &reply).error_code();
    };
    ASSERT_NE(call(), grpc::StatusCode::UNAVAILABLE);

    server.Shutdown();
    // A few failed attempts, so that the channel is in its back-off when the service returns.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(call(), grpc::StatusCode::UNAVAILABLE);
    }
    ASSERT_TRUE(server.Restart());
    // The guard only stops a channel that never connects again.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    grpc::StatusCode code = call();
    while (code == grpc::StatusCode::UNAVAILABLE && std::chrono::steady_clock::now() < guard) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        code = call();
    }
    EXPECT_NE(code, grpc::StatusCode::UNAVAILABLE);
}

}  // namespace

namespace {

TEST(SynthesisConnectionFailure, TellsALostConnectionFromWhatTheServiceAnswered) {
    using grpc::StatusCode;
    const struct {
        StatusCode status;
        const char* message;
        bool channel_connected;
        bool cancelled_by_us;
        bool lost;
    } cases[] = {
        {StatusCode::UNAVAILABLE, "failed to connect to all addresses", false, false, true},
        {StatusCode::DEADLINE_EXCEEDED, "Deadline Exceeded", true, false, true},
        {StatusCode::CANCELLED, "Received RST_STREAM with error code 8", true, false, true},
        {StatusCode::CANCELLED, "CANCELLED", true, true, false},  // the release cancelled it
        {StatusCode::UNKNOWN, "Stream removed", true, false, true},
        {StatusCode::INTERNAL, "Received RST_STREAM with error code 2", true, false, true},
        {StatusCode::INTERNAL, "model crashed", false, false, true},  // the connection went with it
        {StatusCode::INTERNAL, "model crashed", true, false, false},
        {StatusCode::UNKNOWN, "Exception calling application: boom", true, false, false},
        {StatusCode::FAILED_PRECONDITION, "sensitive words", false, false, false},
        {StatusCode::UNAUTHENTICATED, "token expired", true, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zerlin::IsConnectionFailure(static_cast<int>(c.status), QString::fromUtf8(c.message),
                                              c.channel_connected, c.cancelled_by_us),
                  c.lost)
            << static_cast<int>(c.status) << " " << c.message;
    }
}

// The watch on the channels after a lost call, against the fake on a loopback port.
class SynthesisConnectivityTest : public ::testing::Test {
protected:
    SynthesisConnectivityTest()
        : channel(zerlin::CreateSynthesisChannel(server.address(), grpc::InsecureChannelCredentials())),
          connectivity([this] { return std::vector<std::shared_ptr<grpc::Channel>>{channel}; },
                       [this] {
                           std::lock_guard<std::mutex> lock(mutex);
                           ++announced;
                           changed.notify_all();
                       }) {}

    grpc::StatusCode Call() {
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
        ZW::Singing::SingingRequest request;
        ZW::Singing::WaveReply reply;
        return stub->FetchWave(&context, request, &reply).error_code();
    }
    bool WaitForAnnouncements(int count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return announced >= count; });
    }
    int Announced() {
        std::lock_guard<std::mutex> lock(mutex);
        return announced;
    }

    zerlin::FakeSynthesisServer server{zerlin::FakeSynthesisServer::Transport::kLoopback};
    std::shared_ptr<grpc::Channel> channel;
    std::unique_ptr<Stub> stub = ZW::Singing::ZeriradizuSinging::NewStub(channel);
    std::mutex mutex;
    std::condition_variable changed;
    int announced = 0;
    zerlin::SynthesisConnectivity connectivity;
};

// Fixed fault: after an outage the editor learnt that the service was back only from its next
// planned retry, up to a minute later, and that retry could still fail on the channel's own
// reconnect wait. Watched, the channel says so itself once connected, with no call made.
TEST_F(SynthesisConnectivityTest, AWatchedChannelSaysWhenTheServiceIsBackWithoutACall) {
    ASSERT_TRUE(server.is_running());
    ASSERT_EQ(Call(), grpc::StatusCode::OK);
    server.Shutdown();
    // Failed attempts to connect put the channel into its reconnect back-off.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Call(), grpc::StatusCode::UNAVAILABLE);
    }
    connectivity.Watch();
    EXPECT_TRUE(connectivity.IsWatching());
    ASSERT_TRUE(server.Restart());
    const int calls = server.service().CallCount(Method::kWave);
    ASSERT_TRUE(WaitForAnnouncements(1));
    EXPECT_EQ(channel->GetState(false), GRPC_CHANNEL_READY);
    EXPECT_FALSE(connectivity.IsWatching());
    EXPECT_EQ(server.service().CallCount(Method::kWave), calls);
    // The first call after it goes through.
    EXPECT_EQ(Call(), grpc::StatusCode::OK);
}

// "重试": connects first, even while the channel waits out its back-off, and says when it has.
TEST_F(SynthesisConnectivityTest, ConnectingNowSaysOnceConnectedAndAtOnceWhenAlreadyConnected) {
    ASSERT_TRUE(server.is_running());
    connectivity.ConnectNow();
    ASSERT_TRUE(WaitForAnnouncements(1));
    EXPECT_EQ(channel->GetState(false), GRPC_CHANNEL_READY);

    server.Shutdown();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Call(), grpc::StatusCode::UNAVAILABLE);
    }
    ASSERT_TRUE(server.Restart());
    connectivity.ConnectNow();
    ASSERT_TRUE(WaitForAnnouncements(2));
    EXPECT_EQ(Call(), grpc::StatusCode::OK);

    // Stopped while watching: it ends, and says nothing more.
    server.Shutdown();
    connectivity.Watch();
    connectivity.Stop();
    EXPECT_FALSE(connectivity.IsWatching());
    const int announced_before = Announced();
    ASSERT_TRUE(server.Restart());
    connectivity.ConnectNow();
    connectivity.Watch();
    EXPECT_FALSE(connectivity.IsWatching());
    EXPECT_EQ(Announced(), announced_before);
}

}  // namespace
