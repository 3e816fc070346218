// The generated stub against the fake service: every method answers, scripts and metadata work,
// in process and over loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include <grpcpp/grpcpp.h>

#include "fakes/fake_synthesis_service.h"

namespace {

using zerlin::FakeSynthesisServer;
using zerlin::FakeSynthesisService;
using Method = FakeSynthesisService::Method;

// Opening silence at frame 0, two sung syllables at frames 40 and 120 (pitches 60 and 62), closing
// silence at frame 200.
ZW::Singing::ScoreTemplate SmallScore() {
    // Kept small enough to work out by hand. At 200 frames per second the sung syllables start at
    // 0.2 s and 0.6 s. Silences carry pitch 0 and a single phone, sung syllables three phones,
    // which makes eight phones in all.
    ZW::Singing::ScoreTemplate score;
    auto* fragment = score.add_fragments();
    struct S { float frame; int pitch; std::vector<int> phones; };
    for (const S& s : {S{0, 0, {3}}, S{40, 60, {10, 20, 30}}, S{120, 62, {11, 21, 31}}, S{200, 0, {3}}}) {
        auto* syllable = fragment->add_syllables();
        auto* note = syllable->add_notes();
        note->set_startframeindex(s.frame);
        note->set_pitch(s.pitch);
        for (int id : s.phones) {
            syllable->add_phoneids(id);
        }
    }
    return score;
}

class FakeSynthesisTest : public ::testing::Test {
protected:
    // Must stay declared before stub_: members are initialised in this order and stub_ is made
    // from the server. Destruction runs the other way, so the stub goes before its server. Each
    // test gets a new pair, so call counts start at zero.
    FakeSynthesisServer server_;
    std::unique_ptr<ZW::Singing::ZeriradizuSinging::Stub> stub_ = server_.NewInProcessStub();
};

TEST_F(FakeSynthesisTest, AnswersAllFourMethodsFromTheRequest) {
    ASSERT_TRUE(server_.is_running());
    const int frames = zerlin::fake_synthesis::FrameCount(SmallScore());
    // The last syllable starts at frame 200, a tail of 60 frames follows, and one more frame
    // counts because both ends are included: 261.
    ASSERT_EQ(frames, 200 + 60 + 1);

    {
        // Every call gets a context of its own, since gRPC does not allow a ClientContext to be
        // reused for a second call.
        grpc::ClientContext context;
        ZW::Singing::SingingBaseMetadataRequest request;
        *request.mutable_scoretemplate() = SmallScore();
        ZW::Singing::MetadataReply reply;
        ASSERT_TRUE(stub_->FetchBaseMetadataInput(&context, request, &reply).ok());
        // One phone per silence, three per sung syllable, named by phone id, in time order.
        ASSERT_EQ(reply.predictedphones_size(), 1 + 3 + 3 + 1);
        // Index 0 is the opening silence, so indexes 1 to 3 are the phones 10, 20 and 30 of the
        // first sung syllable. Phone 10 is the consonant, which is sung ahead of the note's start
        // at frame 40.
        EXPECT_EQ(reply.predictedphones(1).phonename(), "10");
        EXPECT_FLOAT_EQ(reply.predictedphones(2).starttimeinsec(), 40 / 200.0F);   // the vowel starts the note
        EXPECT_LT(reply.predictedphones(1).starttimeinsec(), reply.predictedphones(2).starttimeinsec());
        for (int i = 1; i < reply.predictedphones_size(); ++i) {
            EXPECT_LE(reply.predictedphones(i - 1).starttimeinsec(), reply.predictedphones(i).starttimeinsec());
        }
        // One value per frame, checked with ASSERT because the lines below index into it. Frame 10
        // lies before the first note at 40, frame 50 inside it, and frame 130 inside the second
        // note, which starts at 120.
        ASSERT_EQ(reply.f0s_size(), frames);
        EXPECT_EQ(reply.f0s(10), 0.0F);                                  // opening silence
        // Equal temperament with A4 (MIDI 69) at 440 Hz: 440 × 2^((60 − 69) / 12) = 261.63 Hz.
        EXPECT_NEAR(reply.f0s(50), 261.63F, 0.01F);                       // MIDI 60
        EXPECT_NEAR(reply.f0s(130), 293.66F, 0.01F);                      // MIDI 62
    }
    {
        grpc::ClientContext context;
        ZW::Singing::SingingAdditionMetadataRequest request;
        *request.mutable_scoretemplate() = SmallScore();
        // Three more than the score's 261 frames, so the reply sizes below can only be right if
        // they follow the frame count in the request and not the length of the score.
        request.mutable_param()->set_framecount(frames + 3);
        ZW::Singing::MetadataReply reply;
        ASSERT_TRUE(stub_->FetchAdditionMetadata(&context, request, &reply).ok());
        EXPECT_EQ(reply.energy_size(), frames + 3);
        EXPECT_EQ(reply.breath_size(), frames + 3);
        EXPECT_GT(reply.energy(50), reply.energy(10));   // louder where sung
    }
    {
        grpc::ClientContext context;
        ZW::Singing::SingingRequest request;
        *request.mutable_scoretemplate() = SmallScore();
        ZW::Singing::WaveReply reply;
        ASSERT_TRUE(stub_->FetchWave(&context, request, &reply).ok());
        const std::string& wav = reply.wavedata();
        // 44 bytes is the length of a plain PCM WAVE header. The ASSERT comes first because the
        // copy below reads bytes 40 to 43.
        ASSERT_GT(wav.size(), 44U);
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
        // The size of the data chunk sits at byte 40, as a little-endian number that the copy
        // takes over in host order. For 261 frames, 261 × 44100 / 200 = 57550.5 samples, rounded
        // to 57551; at two bytes each that is 115102.
        uint32_t data_bytes = 0;
        std::memcpy(&data_bytes, wav.data() + 40, 4);
        // 220.5 samples per 5 ms frame: the whole length is rounded once, not per frame.
        EXPECT_EQ(data_bytes, static_cast<uint32_t>(std::lround(frames * 44100 / 200.0)) * 2);
        EXPECT_EQ(wav.size(), 44U + data_bytes);
    }
    {
        grpc::ClientContext context;
        ZW::Singing::RapMetadataRequest request;
        // The reply's clock starts with the head silence, not at the note's own start of 1.0 s, so
        // the note's vowel is expected at 0.2 s.
        request.set_headsilleninsec(0.2F);
        request.set_tailsilleninsec(0.18F);
        auto* note = request.add_rapnotes();
        note->set_starttimeinsec(1.0F);
        note->set_endtimeinsec(1.5F);
        note->set_notepitch(60);
        // A left pitch of −1 stands for "not given" and is filled in from note pitch 60, as a
        // frequency in Hz; the right pitch of 300 is already one and comes back unchanged.
        note->mutable_rapctrlinfo()->set_leftpitch(-1);
        note->mutable_rapctrlinfo()->set_rightpitch(300.0F);
        for (int id : {10, 20, 30}) {
            note->add_phoneids(id);
        }
        ZW::Singing::RapMetadataReply reply;
        ASSERT_TRUE(stub_->FetchRapMetadata(&context, request, &reply).ok());
        EXPECT_EQ(reply.predictedphones_size(), 1 + 3 + 1);
        ASSERT_EQ(reply.ctrlinfos_size(), 3);   // head silence, the note, tail silence
        EXPECT_NEAR(reply.ctrlinfos(1).leftpitch(), 261.63F, 0.01F);   // none given: from the note
        EXPECT_EQ(reply.ctrlinfos(1).rightpitch(), 300.0F);
        EXPECT_FLOAT_EQ(reply.predictedphones(2).starttimeinsec(), 0.2F);   // counted from the opening silence
    }

    // One call per block above, counted under its own method; a call filed under the wrong method
    // would show as 0 and 2.
    for (Method m : {Method::kRapMetadata, Method::kBaseMetadata, Method::kAdditionMetadata, Method::kWave}) {
        EXPECT_EQ(server_.service().CallCount(m), 1);
    }
}

TEST_F(FakeSynthesisTest, EqualRequestsGetEqualReplies) {
    ZW::Singing::SingingBaseMetadataRequest request;
    *request.mutable_scoretemplate() = SmallScore();
    ZW::Singing::MetadataReply first;
    ZW::Singing::MetadataReply second;
    grpc::ClientContext c1;
    grpc::ClientContext c2;
    ASSERT_TRUE(stub_->FetchBaseMetadataInput(&c1, request, &first).ok());
    ASSERT_TRUE(stub_->FetchBaseMetadataInput(&c2, request, &second).ok());
    // Comparing the serialized bytes covers every field of the reply at once, including the exact
    // bits of its floats.
    EXPECT_EQ(first.SerializeAsString(), second.SerializeAsString());
}

TEST_F(FakeSynthesisTest, ScriptedStatusComesBackAndRecordsMetadata) {
    // Queued for the next FetchWave call only. The first two values are the status code and
    // message the client will see, the third is a delay.
    server_.service().ScriptNext(Method::kWave, {grpc::StatusCode::UNAUTHENTICATED, "token expired", {}, {}});

    grpc::ClientContext context;
    context.AddMetadata("authorization", "Bearer abc");
    context.AddMetadata("trace-id", "t-1");
    ZW::Singing::SingingRequest request;
    request.set_fontname("voice-1");
    ZW::Singing::WaveReply reply;
    const grpc::Status status = stub_->FetchWave(&context, request, &reply);
    // Compared as a plain number to pin the code that gRPC sends over the wire, not just the name
    // in the enum.
    EXPECT_EQ(static_cast<int>(status.error_code()), 16);
    EXPECT_EQ(status.error_message(), "token expired");

    // A call is recorded even though its script makes it fail, so the metadata and request of a
    // refused call can still be examined.
    const auto calls = server_.service().Calls();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].method, Method::kWave);
    // gRPC metadata keys are lower case, so the lookup must be too. The ASSERT guards the iterator
    // before it is read.
    const auto auth = calls[0].metadata.find("authorization");
    ASSERT_NE(auth, calls[0].metadata.end());
    EXPECT_EQ(auth->second, "Bearer abc");
    EXPECT_EQ(calls[0].metadata.find("trace-id")->second, "t-1");
    // The service keeps requests as serialized bytes, whatever their type, so a test parses them
    // back into the type that belongs to the method.
    ZW::Singing::SingingRequest recorded;
    ASSERT_TRUE(recorded.ParseFromString(calls[0].request));
    EXPECT_EQ(recorded.fontname(), "voice-1");

    // The one-shot script is used up; the standing one applies until replaced.
    grpc::ClientContext again;
    EXPECT_TRUE(stub_->FetchWave(&again, request, &reply).ok());
    // A standing script, unlike the queued one, is not used up: both calls in the loop get the
    // same status.
    server_.service().SetScript(Method::kWave, {grpc::StatusCode::UNAVAILABLE, "", {}, {}});
    for (int i = 0; i < 2; ++i) {
        grpc::ClientContext each;
        EXPECT_EQ(stub_->FetchWave(&each, request, &reply).error_code(), grpc::StatusCode::UNAVAILABLE);
    }
    // The scripted refusal, the usual answer and the two UNAVAILABLE replies: failed calls count
    // as well.
    EXPECT_EQ(server_.service().CallCount(Method::kWave), 4);
    EXPECT_EQ(server_.service().CallCount(Method::kBaseMetadata), 0);
}

// A delay far past the client's deadline: the client can only return through its deadline, and
// the fake stops waiting once the call is cancelled instead of sitting out the delay.
TEST_F(FakeSynthesisTest, DelayOutlastingTheDeadlineEndsTheCall) {
    // Ten minutes against a deadline of seconds: if the deadline did not work, the test would hang
    // visibly instead of passing by luck.
    server_.service().SetScript(Method::kBaseMetadata, {grpc::StatusCode::OK, "", std::chrono::minutes(10), {}});
    grpc::ClientContext context;
    // Room for the call to reach the server on a loaded machine.
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
    ZW::Singing::SingingBaseMetadataRequest request;
    ZW::Singing::MetadataReply reply;
    EXPECT_EQ(stub_->FetchBaseMetadataInput(&context, request, &reply).error_code(),
              grpc::StatusCode::DEADLINE_EXCEEDED);
    // The client returns at its deadline without waiting for the server, so the cancelled count
    // may be read only after the service has seen the call end. The 60 s limit is far below the
    // ten-minute delay, so a service that sat out the delay would fail here.
    ASSERT_TRUE(server_.service().WaitForEnded(Method::kBaseMetadata, 1, std::chrono::seconds(60)));
    EXPECT_EQ(server_.service().CancelledCount(Method::kBaseMetadata), 1);
}

// A held call waits for the test: let go, it answers as usual; cancelled, it ends as cancelled.
TEST_F(FakeSynthesisTest, AHeldCallAnswersWhenLetGoAndEndsWhenCancelled) {
    auto& service = server_.service();
    FakeSynthesisService::Script held;
    held.hold = true;
    // A standing script, so it holds both the call that is cancelled and the later one that is
    // released.
    service.SetScript(Method::kBaseMetadata, held);
    ZW::Singing::SingingBaseMetadataRequest request;
    *request.mutable_scoretemplate() = SmallScore();

    // Declared outside the thread because the main thread cancels through it while the call is
    // blocked in the other; it must outlive the call.
    grpc::ClientContext cancelled;
    grpc::Status cancelled_status;
    std::thread caller([&] {
        ZW::Singing::MetadataReply reply;
        cancelled_status = stub_->FetchBaseMetadataInput(&cancelled, request, &reply);
    });
    // Cancelling before the call has reached the service could end it on the client's side alone,
    // and the service would have no call to report as cancelled.
    ASSERT_TRUE(service.WaitForCalls(Method::kBaseMetadata, 1, std::chrono::seconds(60)));
    cancelled.TryCancel();
    // The thread writes cancelled_status, so it may be read only after the join.
    caller.join();
    EXPECT_EQ(cancelled_status.error_code(), grpc::StatusCode::CANCELLED);
    // The client can see CANCELLED before the service has finished with the call, so the count
    // needs its own wait.
    ASSERT_TRUE(service.WaitForEnded(Method::kBaseMetadata, 1, std::chrono::seconds(60)));
    EXPECT_EQ(service.CancelledCount(Method::kBaseMetadata), 1);

    grpc::ClientContext answered;
    grpc::Status answered_status;
    ZW::Singing::MetadataReply reply;
    // Assigning to a std::thread that is still joinable terminates the program; this works because
    // the first thread was joined above.
    caller = std::thread([&] { answered_status = stub_->FetchBaseMetadataInput(&answered, request, &reply); });
    // Calls are counted over the whole life of the service, so this second call is number 2.
    ASSERT_TRUE(service.WaitForCalls(Method::kBaseMetadata, 2, std::chrono::seconds(60)));
    service.ReleaseHeld();
    caller.join();
    EXPECT_TRUE(answered_status.ok()) << answered_status.error_message();
    EXPECT_GT(reply.predictedphones_size(), 0);
    // Each call must be counted under exactly one ending: one released, and the cancelled count
    // still at the one from before.
    EXPECT_EQ(service.ReleasedCount(Method::kBaseMetadata), 1);
    EXPECT_EQ(service.CancelledCount(Method::kBaseMetadata), 1);
}

// Fault replies the usual answer never holds reach the client as scripted, once per call for a
// queued script and until replaced for a standing one.
TEST_F(FakeSynthesisTest, ScriptedRepliesReachTheClient) {
    using ZW::Singing::MetadataReply;
    using ZW::Singing::WaveReply;
    auto& service = server_.service();
    service.ScriptNext(Method::kBaseMetadata,
                       FakeSynthesisService::Editing(FakeSynthesisService::EditReply<MetadataReply>([](MetadataReply& r) {
                           // The usual reply has eight phones; removing 8 − 3 = 5 from index 3 on
                           // leaves indexes 0 to 2, which the two edits below and the checks
                           // further down rely on.
                           r.mutable_predictedphones()->DeleteSubrange(3, r.predictedphones_size() - 3);
                           r.mutable_predictedphones(1)->set_phonename("a?");
                           r.mutable_predictedphones(2)->set_starttimeinsec(std::nanf(""));
                       })));
    WaveReply not_a_wave;
    not_a_wave.set_wavedata("this is not a wave");
    // A standing script, where the one above is queued: the wave calls below get this reply every
    // time, the base metadata call only once.
    service.SetScript(Method::kWave,
                      FakeSynthesisService::Editing(FakeSynthesisService::ReplaceReply(not_a_wave)));

    ZW::Singing::SingingBaseMetadataRequest base_request;
    *base_request.mutable_scoretemplate() = SmallScore();
    MetadataReply base;
    grpc::ClientContext c1;
    ASSERT_TRUE(stub_->FetchBaseMetadataInput(&c1, base_request, &base).ok());
    ASSERT_EQ(base.predictedphones_size(), 3);
    EXPECT_EQ(base.predictedphones(1).phonename(), "a?");
    // NaN is unequal even to itself, so only isnan can check that it survived the trip through the
    // reply.
    EXPECT_TRUE(std::isnan(base.predictedphones(2).starttimeinsec()));
    EXPECT_EQ(base.f0s_size(), zerlin::fake_synthesis::FrameCount(SmallScore()));   // the rest left as it was

    MetadataReply usual;
    grpc::ClientContext c2;
    // The same request again: the queued edit is used up and has left no trace in the answer, so
    // all eight phones are back.
    ASSERT_TRUE(stub_->FetchBaseMetadataInput(&c2, base_request, &usual).ok());
    EXPECT_EQ(usual.predictedphones_size(), 8);

    ZW::Singing::SingingRequest wave_request;
    *wave_request.mutable_scoretemplate() = SmallScore();
    for (int i = 0; i < 2; ++i) {
        WaveReply wave;
        grpc::ClientContext each;
        ASSERT_TRUE(stub_->FetchWave(&each, wave_request, &wave).ok());
        EXPECT_EQ(wave.wavedata(), "this is not a wave");
    }

    // An edit written for another reply type fails the call instead of answering wrongly.
    service.ScriptNext(Method::kAdditionMetadata,
                       FakeSynthesisService::Editing(FakeSynthesisService::ReplaceReply(not_a_wave)));
    ZW::Singing::SingingAdditionMetadataRequest addition_request;
    MetadataReply addition;
    grpc::ClientContext c3;
    // The scripted reply is a WaveReply but this method answers with a MetadataReply. The mismatch
    // has to surface as an error, since a reply left unedited would let a wrongly written test
    // pass.
    EXPECT_EQ(stub_->FetchAdditionMetadata(&c3, addition_request, &addition).error_code(),
              grpc::StatusCode::INTERNAL);
}

TEST(FakeSynthesisServerState, StoppedServerHandsOutNoChannel) {
    FakeSynthesisServer server;
    // Checked before the shutdown, so the null results below are known to come from stopping the
    // server and not from one that never started.
    ASSERT_NE(server.InProcessChannel(), nullptr);
    server.Shutdown();
    EXPECT_FALSE(server.is_running());
    EXPECT_EQ(server.InProcessChannel(), nullptr);
    EXPECT_EQ(server.NewInProcessStub(), nullptr);
}

TEST(FakeSynthesisLoopback, ListensOnLoopbackAtAChosenPort) {
    FakeSynthesisServer server(FakeSynthesisServer::Transport::kLoopback);
    ASSERT_TRUE(server.is_running());
    // The port is chosen when the server starts, so tests must read it back and can't assume a
    // number.
    ASSERT_GT(server.port(), 0);
    EXPECT_EQ(server.address(), "127.0.0.1:" + std::to_string(server.port()));

    // Builds its own channel from the address, so the call goes through a real socket and not the
    // in-process channel the other tests use.
    auto stub = ZW::Singing::ZeriradizuSinging::NewStub(
        grpc::CreateChannel(server.address(), grpc::InsecureChannelCredentials()));
    grpc::ClientContext context;
    // Bounds the test if the connection can't be made; in-process calls don't face that.
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
    ZW::Singing::SingingBaseMetadataRequest request;
    *request.mutable_scoretemplate() = SmallScore();
    ZW::Singing::MetadataReply reply;
    ASSERT_TRUE(stub->FetchBaseMetadataInput(&context, request, &reply).ok());
    EXPECT_EQ(reply.predictedphones_size(), 8);
}

}  // namespace
