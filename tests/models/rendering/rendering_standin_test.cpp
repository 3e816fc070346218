// The editor's rendering pipeline against the local synthesis stand-in on 127.0.0.1: the work's
// lyric, split, merged and requested as the editor does it, comes back sung on its notes.
#include <gtest/gtest.h>

#include <grpcpp/grpcpp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "ai/engine/score_test_support.h"
#include "audio/sdk/engine_hooks.h"
#include "audio/support/audio_files.h"
#include "audio/support/engine_fixture.h"
#include "center/user_work_center.h"
#include "models/models_test_env.h"
#include "models/rendering/work_rendering_provider.h"
#include "rendering_test_support.h"
#include "synthesis_standin/standin_service.h"
#include "tools/voice_measures.h"
#include "works/bean/ai_singer.h"
#include "works/bean/singer_list.h"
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
    /// Opens the work and sings all of it, as Play asks; false when it never went idle.
    bool OpenAndSing(const std::shared_ptr<Work>& work) {
        UserWorkCenter::GetInstance()->SetCurrentWork(1, work);
        zerlin::test::AnnounceOpenedWork();
        BusRecorder recorder;
        emit bus_->SnReqRenderingByWorkRendering(Request(Request::kSinging));
        return WaitUntil([&] {
            const auto types = recorder.reply_types();
            return std::count(types.begin(), types.end(), Reply::kSingingIdle) > 0;
        });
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
    ASSERT_TRUE(OpenAndSing(work));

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

/// The largest change from one sample to the next over [from, to) of a mono signal; the step
/// into `from` from the sample before it counts (silence before the first one).
double LargestStep(const std::vector<float>& mono, size_t from, size_t to) {
    double largest = 0.0;
    for (size_t i = from; i < to && i < mono.size(); ++i) {
        const double before = i > 0 ? mono[i - 1] : 0.0;
        largest = std::max(largest, std::fabs(mono[i] - before));
    }
    return largest;
}

// A note sung on a vowel from beat 1 clicked in the exported file (0 to 0.40 in one sample, with
// two of the four singers): its fragment opens before 0 s and the song's start cut it in
// mid-wave. A pattern whose played window cuts its note did the same at both ends of the window.
// With each of the stand-in's voices, in the first and last 5 ms of each cut the file now steps
// no more than the same voice does in the middle of its vowel.
TEST_F(RenderingStandinTest, NoteCutAtTheSongStartOrByThePlayRangeStartsWithoutAStep) {
    // Track 1: 啊 at tick 0, the pattern from 0 s. Track 2: a pattern at 3 s whose window plays
    // 3.5 s to 4.5 s of its 啊 (sung 3.0 s to 5.0 s).
    struct Placed {
        double real_start;
        double real_end;
        double play_start;
        double play_end;
        double note_length;
    };
    const Placed placed[] = {{0.0, 2.0, 0.0, 2.0, 1.0}, {3.0, 6.0, 3.5, 4.5, 2.0}};
    const auto at = [](double seconds) { return static_cast<size_t>(std::lround(seconds * kRate)); };
    const size_t five_ms = at(0.005);
    struct Cut {
        const char* name;
        size_t from;            // the 5 ms measured
        double vowel_start;     // the same voice, well inside its vowel
        double vowel_end;
    };
    const Cut cuts[] = {{"song start", 0, 0.2, 0.8},
                        {"play range start", at(3.5), 3.6, 4.4},
                        {"play range end", at(4.5) - five_ms, 3.6, 4.4}};
    for (const char* voice_name : {"lumi", "vesper", "orin", "tarn"}) {
        SCOPED_TRACE(voice_name);
        const QString singer_id = QStringLiteral("cut-%1").arg(QLatin1String(voice_name));
        auto singer = std::make_shared<AISinger>();
        singer->set_id(singer_id);
        singer->set_name(singer_id);
        singer->set_font(QLatin1String(voice_name));
        SingerList::GetInstance()->Append(singer);
        auto work = zerlin::test::MakeMillisecondWork();
        std::vector<int> engine_tracks;
        for (const Placed& p : placed) {
            auto track = std::make_shared<SingTrack>(QStringLiteral("#336699"), singer_id);
            work->AddTrack(track);
            engine_tracks.push_back(audio::sdk::addTrack(0));
            auto pattern = std::make_shared<SingPattern>(zerlin::test::Ms(p.real_start),
                                                         zerlin::test::Ms(p.real_end - p.real_start));
            pattern->set_play_pos(zerlin::test::Ms(p.play_start - p.real_start));
            pattern->set_play_dur(zerlin::test::Ms(p.play_end - p.play_start));
            track->AddPattern(pattern);
            zerlin::test::AddNote(*pattern, 0.0, p.note_length, QStringLiteral("啊"), 60);
            pattern->pattern_id().set_engine_track_id(engine_tracks.back());
            pattern->pattern_id().set_engine_pattern_id(audio::sdk::addAISingerPattern(
                engine_tracks.back(), p.real_start, p.real_end, p.play_start, p.play_end));
        }
        ASSERT_TRUE(OpenAndSing(work));

        audio::test::TempFolder folder;
        const std::string path = folder.File("song.wav");
        std::atomic<int> ends{0};
        audio::hooks::exportEnd = [&](bool) { ++ends; };
        ASSERT_TRUE(audio::sdk::exportTracks({audio::sdk::getMasterNodeId()}, {path}, {}, 1, kRate, 32, 0.0, 5.0));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ends.load() == 0 && std::chrono::steady_clock::now() < deadline) {
            audio::sdk::dispatchMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        audio::hooks::exportEnd = nullptr;
        ASSERT_EQ(ends.load(), 1);
        const std::vector<float> mono = audio::test::DecodeFile(path, kRate);
        ASSERT_GT(mono.size(), static_cast<size_t>(4.6 * kRate));
        for (const Cut& cut : cuts) {
            SCOPED_TRACE(cut.name);
            const double voice = LargestStep(mono, at(cut.vowel_start), at(cut.vowel_end));
            ASSERT_GT(voice, 0.01) << "the vowel is sung";
            // The end's 5 ms include the step into the silence after the window.
            const double edge = LargestStep(mono, cut.from, cut.from + five_ms + 1);
            EXPECT_LE(edge, voice);
        }
        for (const int track : engine_tracks) {
            audio::sdk::removeTrack(track);
        }
    }
}

}  // namespace
