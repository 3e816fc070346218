// The editor's rendering pipeline against the local synthesis stand-in on 127.0.0.1: the work's
// lyric, split, merged and requested as the editor does it, comes back sung on its notes.
#include <gtest/gtest.h>

#include <grpcpp/grpcpp.h>

#include <algorithm>
#include <cmath>

#include "ai/engine/score_test_support.h"
#include "audio/support/engine_fixture.h"
#include "center/user_work_center.h"
#include "models/models_test_env.h"
#include "models/rendering/work_rendering_provider.h"
#include "rendering_test_support.h"
#include "synthesis_standin/standin_service.h"
#include "tools/voice_measures.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace {

using namespace zerlin;
using zerlin::test::BusRecorder;
using zerlin::test::WaitUntil;
using Reply = WorkRenderingResponseEvent;
using Request = WorkRenderingRequestEvent;
namespace measures = voice_measures;

constexpr int kRate = 44100;
constexpr double kNoteSeconds = 0.5;
constexpr double kFirstNote = 0.5;   // seconds into the pattern

// Mono 16-bit samples of the stand-in's WAV.
std::vector<double> Samples(const std::string& wav) {
    std::vector<double> samples;
    for (size_t at = 44; at + 1 < wav.size(); at += 2) {
        samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(wav[at]) | static_cast<uint8_t>(wav[at + 1]) << 8) / 32768.0);
    }
    return samples;
}

class RenderingStandinTest : public audio::test::EngineTest {
protected:
    static void SetUpTestSuite() { zerlin::test::LoadPhoneTables(); }

    void SetUp() override {
        EngineTest::SetUp();
        Prepare(512);
        grpc::ServerBuilder builder;
        builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port_);
        builder.RegisterService(&service_);
        server_ = builder.BuildAndStart();
        ASSERT_TRUE(server_ && port_ > 0);
        ASSERT_TRUE(zerlin::test::StartRenderingAgainst("127.0.0.1:" + std::to_string(port_), QStringLiteral("standin-singer"),
                                                        QStringLiteral("歌手")));
        provider_ = qobject_cast<WorkRenderingProvider*>(bus_->GetProvider(ModelProvider::kWorkRenderingProvider));
        ASSERT_NE(provider_, nullptr);
    }
    void TearDown() override {
        emit bus_->SnRelease();
        bus_->WaitForProviderThreads();
        UserWorkCenter::GetInstance()->SetCurrentWork(-1, nullptr);
        if (server_) server_->Shutdown();
        EngineTest::TearDown();
    }

    zerlin::testing::ScopedDataRoot root_;
    ModelProvider* bus_ = ModelProvider::GetInstance();
    synthesis_standin::StandinSynthesisService service_;
    std::unique_ptr<grpc::Server> server_;
    int port_ = 0;
    WorkRenderingProvider* provider_ = nullptr;
};

TEST_F(RenderingStandinTest, TheLyricComesBackSungOnItsNotes) {
    // 一闪一闪亮晶晶 on C C G G A A G, as a person types it into one pattern.
    const QStringList lyric = {"一", "闪", "一", "闪", "亮", "晶", "晶"};
    const int keys[] = {60, 60, 67, 67, 69, 69, 67};
    auto work = zerlin::test::MakeMillisecondWork();
    auto track = std::make_shared<SingTrack>(QStringLiteral("#336699"), QStringLiteral("standin-singer"));
    work->AddTrack(track);
    const int engine_track = audio::sdk::addTrack(0);
    auto pattern = std::make_shared<SingPattern>(0, 6000);
    track->AddPattern(pattern);
    for (int i = 0; i < lyric.size(); ++i) {
        zerlin::test::AddNote(*pattern, kFirstNote + i * kNoteSeconds, kNoteSeconds, lyric[i], keys[i]);
    }
    pattern->pattern_id().set_engine_track_id(engine_track);
    pattern->pattern_id().set_engine_pattern_id(audio::sdk::addAISingerPattern(engine_track, 0, 6, 0, 6));
    UserWorkCenter::GetInstance()->SetCurrentWork(1, work);
    zerlin::test::AnnounceOpenedWork();

    BusRecorder recorder;
    emit bus_->SnReqRenderingByWorkRendering(Request(Request::kSinging));
    ASSERT_TRUE(WaitUntil([&] {
        const auto types = recorder.reply_types();
        return std::count(types.begin(), types.end(), Reply::kSingingIdle) > 0;
    }));

    // The fragments' waves laid out on the pattern's time line.
    std::vector<double> song(static_cast<size_t>(6 * kRate));
    int fragments = 0;
    {
        std::lock_guard<std::mutex> lock(provider_->shared_state()->mutex);
        for (const auto& fragment : provider_->shared_state()->fragments.value(pattern->pattern_id())) {
            ASSERT_TRUE(fragment->wave_reply());
            const std::vector<double> wave = Samples(fragment->wave_reply()->wavedata());
            // A fragment may open before the pattern does.
            const int64_t start = std::lround(fragment->GetStartSeconds() * kRate);
            for (size_t i = 0; i < wave.size(); ++i) {
                const int64_t at = start + static_cast<int64_t>(i);
                if (at >= 0 && at < static_cast<int64_t>(song.size())) song[static_cast<size_t>(at)] += wave[i];
            }
            ++fragments;
        }
    }
    ASSERT_GT(fragments, 0);

    for (int i = 0; i < lyric.size(); ++i) {
        const double note = kFirstNote + i * kNoteSeconds;
        const auto middle = measures::Slice(song, kRate, note + 0.1, note + 0.4);
        const double hz = 440.0 * std::pow(2.0, (keys[i] - 69) / 12.0);
        EXPECT_NEAR(measures::Cents(measures::Fundamental(middle, kRate), hz), 0.0, 5.0) << "note " << i;
        // Sung all through: no note falls silent before the next.
        EXPECT_GT(measures::Rms(measures::Slice(song, kRate, note + 0.05, note + 0.45)), 0.02) << "note " << i;
    }
    // 一 sings /i/, 闪 /a/: their second formants lie far apart.
    const auto f2 = [&](int i) {
        const double note = kFirstNote + i * kNoteSeconds;
        return measures::Formants(measures::Slice(song, kRate, note + 0.1, note + 0.3), kRate).second;
    };
    EXPECT_GT(f2(0), 1800);
    EXPECT_LT(f2(1), 1500);
    // 闪's "sh" is noise just before its note, far above its own /a/ in the high band.
    for (const int i : {1, 3}) {
        const double note = kFirstNote + i * kNoteSeconds;
        const double sh = measures::BandPower(measures::Slice(song, kRate, note - 0.06, note - 0.01), kRate, 4000, 10000);
        const double vowel = measures::BandPower(measures::Slice(song, kRate, note + 0.2, note + 0.25), kRate, 4000, 10000);
        EXPECT_GT(sh, 10 * vowel) << "note " << i;
    }
}

}  // namespace
