// Background rendering end to end: edits with no Play, and an outage of the service, against the
// rendering provider and the service fake on 127.0.0.1, with the engine offline.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <mutex>
#include <shared_mutex>

#include "ai/engine/quantified_score.h"
#include "ai/engine/score_test_support.h"
#include "ai/engine/score_util.h"
#include "ai/engine/split_util.h"
#include "audio/audio_bridge.h"
#include "audio/audio_control.h"
#include "audio/background_rendering.h"
#include "audio/render_progress.h"
#include "audio/support/engine_fixture.h"
#include "audio/support/wav_bytes.h"
#include "audio/voice_outlines.h"
#include "center/user_work_center.h"
#include "document/document.h"
#include "document/model_notice.h"
#include "fakes/fake_synthesis_service.h"
#include "models/models_test_env.h"
#include "models/rendering/rendering_test_support.h"
#include "models/rendering/singing_queue.h"
#include "models/rendering/work_rendering_scheduler.h"
#include "works/bean/audio_pattern.h"
#include "works/bean/audio_track.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin::test {
namespace {

using Method = FakeSynthesisService::Method;
using Reply = WorkRenderingResponseEvent;
using Request = WorkRenderingRequestEvent;
using State = RenderProgress::State;

const QString kSinger = QStringLiteral("background-singer");
constexpr int kQuietMs = 150;
constexpr int kFirstRetryMs = 300;
// Longer than any test runs: a quiet time only the test ends.
constexpr int kEndlessQuietMs = 3600 * 1000;

int CountOf(const std::vector<Request>& requests, int type) {
    return static_cast<int>(
        std::count_if(requests.begin(), requests.end(), [type](const Request& r) { return r.type() == type; }));
}

int CountOf(const std::vector<Reply>& replies, int type) {
    return static_cast<int>(
        std::count_if(replies.begin(), replies.end(), [type](const Reply& r) { return r.type() == type; }));
}

/// The round asked for by the last request of `type` failed.
bool LastRoundFailed(const BusRecorder& recorder, int type = Request::kSinging) {
    return CountOf(recorder.SinceLast(type).replies, Reply::kFailed) > 0;
}

/// The failure reports of calls among the requests.
int FailedCalls(const std::vector<Request>& requests) {
    return static_cast<int>(std::count_if(requests.begin(), requests.end(), [](const Request& r) {
        return r.type() == Request::kInterrupt && r.params().contains(Request::kTargetFragment);
    }));
}

// Two patterns of seven notes each, 10 s long, 12 s apart, on a work whose ticks are milliseconds;
// an audio track with a quiet tone over the first 24 s. The editing window is "open": the
// background rendering is active, with short timings.
class BackgroundRenderingTest : public audio::test::EngineTest {
protected:
    static void SetUpTestSuite() { LoadPhoneTables(); }

    void SetUp() override {
        EngineTest::SetUp();
        Prepare(512);
        ASSERT_TRUE(server.is_running());
        ASSERT_TRUE(StartRenderingAgainst(server.address(), kSinger, QStringLiteral("歌手丙")));
        BuildWork();
        // Marked as the top bar does on each delivered fragment.
        QObject::connect(bus, &ModelProvider::SnRepRenderingByWorkRendering, &top_bar, [this](const Reply& reply) {
            if (reply.type() != Reply::kSingingFragmentDone) {
                return;
            }
            if (auto done = std::dynamic_pointer_cast<SingPattern>(work->FindPattern(reply.pattern_id()))) {
                done->MarkSegmentReady(static_cast<qint64>(reply.fragment()));
            }
        });
        background()->SetTimings(kQuietMs, kFirstRetryMs);
        background()->SetActive(true);
    }
    void TearDown() override {
        background()->SetActive(false);
        emit bus->SnRelease();
        bus->WaitForProviderThreads();
        UserWorkCenter::GetInstance()->SetCurrentWork(-1, nullptr);
        SingingQueue::GetInstance()->Clear();
        Singleton<BackgroundRendering>::DestroyInstance();
        Singleton<VoiceOutlines>::DestroyInstance();
        Singleton<RenderProgress>::DestroyInstance();
        Singleton<AudioBridge>::DestroyInstance();
        Singleton<AudioControl>::DestroyInstance();
        EngineTest::TearDown();
    }

    void BuildWork() {
        work = MakeMillisecondWork();
        work->set_duration(30000);
        track = std::make_shared<SingTrack>(QStringLiteral("#336699"), kSinger);
        work->AddTrack(track);
        for (int i = 0; i < 2; ++i) {
            auto pattern = std::make_shared<SingPattern>(i * 12000, 10000);
            track->AddPattern(pattern);
            AddNotes(*pattern, i);
            patterns.append(pattern);
        }
        ASSERT_TRUE(folder.isValid());
        clip_path = folder.filePath(QStringLiteral("backing.wav"));
        const int rate = audio::sdk::getSampleRate();
        const auto wav = audio::test::MakeWav(std::vector<float>(static_cast<size_t>(rate) * 24, 0.1f), rate, 1);
        std::ofstream(clip_path.toStdString(), std::ios::binary)
            .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
        audio_track = std::make_shared<AudioTrack>();
        work->AddTrack(audio_track);
        audio_track->AddPattern(std::make_shared<AudioPattern>(clip_path, QStringLiteral("backing"), 0, 24000, 0, 24000));
        UserWorkCenter::GetInstance()->SetCurrentWork(1, work);
        AnnounceOpenedWork();
        AudioBridge::GetInstance()->AddTrack(track, true);
        AudioBridge::GetInstance()->AddTrack(audio_track, true);
        for (const auto& pattern : patterns) {
            ASSERT_GE(pattern->pattern_id().engine_pattern_id(), 0);
        }
    }

    /// The notes of pattern `index` (0 or 1): one phrase of seven notes from 0.5 s to 6.5 s.
    virtual void AddNotes(SingPattern& pattern, int /*index*/) {
        for (int n = 0; n < 6; ++n) {
            AddNote(pattern, 0.5 + n * 0.6, 0.5, QStringLiteral("a"), 60 + n);
        }
        AddNote(pattern, 6.0, 0.5, QStringLiteral("a"), 67);
    }

    static BackgroundRendering* background() { return BackgroundRendering::GetInstance(); }
    /// No rendering task runs: each one that ran has ended, and sent what it sends.
    bool TasksEnded() const {
        auto* provider =
            qobject_cast<WorkRenderingProvider*>(bus->GetProvider(ModelProvider::kWorkRenderingProvider));
        return provider != nullptr && provider->scheduler() != nullptr &&
               provider->scheduler()->pool()->activeThreadCount() == 0;
    }
    /// The last round of `type` failed and every task of it has ended (and reported).
    bool RoundOver(const BusRecorder& recorder, int type = Request::kSinging) const {
        return LastRoundFailed(recorder, type) && TasksEnded();
    }
    static RenderProgress* progress() { return RenderProgress::GetInstance(); }

    /// An edit as an undo command makes it: the note changed and told under the model lock,
    /// rendering interrupted and the stack's index announced.
    void Edit(const std::shared_ptr<SingPattern>& pattern, int note, int key) {
        {
            std::unique_lock<std::shared_mutex> lock(work->model_mutex());
            pattern->GetNote(note)->set_key_index(key);
            CurrentDocument()->Tell({ModelNotice::What::kNoteChanged, track, pattern, pattern->GetNote(note)});
        }
        AudioControl::GetInstance()->InterruptRendering();
        emit CurrentDocument()->OccursChanged(++undo_index);
    }

    /// Every fragment of the pattern has its audio.
    static bool Rendered(const std::shared_ptr<SingPattern>& pattern) {
        const RenderProgress::Counts counts = progress()->CountsOf(*pattern);
        return !SingingQueue::GetInstance()->Waits(*pattern) && counts.total() > 0 && counts.ready == counts.total();
    }
    bool AllRendered() const {
        return std::all_of(patterns.begin(), patterns.end(), [](const auto& p) { return Rendered(p); });
    }
    int SplitCount(const std::shared_ptr<SingPattern>& pattern) const {
        const auto score = QuantifyScore(work, pattern);
        return static_cast<int>(SplitFragments(score, QuantifiedScore::BuildFragments(score)).size());
    }

    /// The engine's output over 2048 samples from `seconds`, with the given tracks muted.
    float Loudness(double seconds, bool mute_singing, bool mute_audio) {
        audio::sdk::setTrackMute(track->engine_track_id(), mute_singing);
        audio::sdk::setTrackMute(audio_track->engine_track_id(), mute_audio);
        audio::sdk::seek(seconds);
        audio::sdk::startBeat();
        float loudest = 0.0F;
        for (int i = 0; i < 4; ++i) {
            loudest = std::max(loudest, Render(block).getMagnitude(0, 0, block));
        }
        audio::sdk::stopBeat();
        return loudest;
    }

    zerlin::testing::ScopedDataRoot root;
    ModelProvider* bus = ModelProvider::GetInstance();
    FakeSynthesisServer server{FakeSynthesisServer::Transport::kLoopback};
    QTemporaryDir folder;
    QString clip_path;
    std::shared_ptr<Work> work;
    std::shared_ptr<SingTrack> track;
    std::shared_ptr<AudioTrack> audio_track;
    QList<std::shared_ptr<SingPattern>> patterns;
    QObject top_bar;
    int undo_index = 0;
};

TEST_F(BackgroundRenderingTest, AnEditWithoutPlayIsSungOnceTheQuietTimeIsOver) {
    // A quiet time no loaded machine runs past; the test ends it itself.
    background()->SetTimings(kEndlessQuietMs, kFirstRetryMs);
    BusRecorder recorder;
    Edit(patterns[0], 2, 64);
    // Nothing is asked while the user may still be editing.
    QCoreApplication::processEvents();
    EXPECT_EQ(CountOf(recorder.requests(), Request::kSinging), 0);
    // The quiet time runs out: restarted with a short time left.
    background()->SetTimings(kQuietMs, kFirstRetryMs);

    ASSERT_TRUE(WaitUntil([&] { return AllRendered(); }));
    EXPECT_FALSE(AudioControl::GetInstance()->IsPlaying());
    EXPECT_EQ(CountOf(recorder.requests(), Request::kSinging), 1);
    const int fragments = SplitCount(patterns[0]) + SplitCount(patterns[1]);
    EXPECT_EQ(server.service().CallCount(Method::kWave), fragments);
    // Nearest the play head first: the request carries where the play head stands.
    for (const auto& request : recorder.requests()) {
        if (request.type() == Request::kSinging) {
            EXPECT_TRUE(request.params().contains(Request::kPlayPos));
        }
    }
    const RenderProgress::Counts counts = progress()->WorkCounts();
    EXPECT_EQ(counts.ready, fragments);
    EXPECT_EQ(counts.total(), fragments);
    // The rendered voice is there to be drawn: one outline per fragment of the pattern.
    ASSERT_TRUE(WaitUntil([&] {
        return VoiceOutlines::GetInstance()->OutlinesOf(*patterns[0]).size() == SplitCount(patterns[0]);
    }));
}

TEST_F(BackgroundRenderingTest, FiftyQuickEditsSendOneRequestAndRenderOnlyWhatChanged) {
    Edit(patterns[0], 0, 60);
    ASSERT_TRUE(WaitUntil([&] { return AllRendered(); }));
    ASSERT_TRUE(WaitUntil([&] { return !VoiceOutlines::GetInstance()->OutlinesOf(*patterns[1]).isEmpty(); }));
    const QList<VoiceOutline> before = VoiceOutlines::GetInstance()->OutlinesOf(*patterns[1]);
    const int waves_before = server.service().CallCount(Method::kWave);

    BusRecorder recorder;
    // Each edit comes within the quiet time of the last, however slowly the machine runs them;
    // after the last one the quiet time is the usual one again.
    background()->SetTimings(kEndlessQuietMs, kFirstRetryMs);
    for (int i = 0; i < 50; ++i) {
        Edit(patterns[0], 6, 60 + i % 12);
        QThread::msleep(3);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(CountOf(recorder.requests(), Request::kSinging), 0);
    background()->SetTimings(kQuietMs, kFirstRetryMs);
    // Until the new split reaches the pattern, the round that took it shows its old, rendered
    // fragments: the edited one is waited for by its wave call too.
    ASSERT_TRUE(WaitUntil([&] { return AllRendered() && server.service().CallCount(Method::kWave) > waves_before; }));
    QThread::msleep(kQuietMs * 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(CountOf(recorder.requests(), Request::kSinging), 1);
    // Only the fragment holding the edited note is sung again; the other pattern not at all.
    const int waves = server.service().CallCount(Method::kWave) - waves_before;
    EXPECT_GE(waves, 1);
    EXPECT_LT(waves, SplitCount(patterns[0]));
    ASSERT_TRUE(WaitUntil([&] { return !VoiceOutlines::GetInstance()->OutlinesOf(*patterns[1]).isEmpty(); }));
    const QList<VoiceOutline> after = VoiceOutlines::GetInstance()->OutlinesOf(*patterns[1]);
    ASSERT_EQ(after.size(), before.size());
    for (qsizetype i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].id, before[i].id) << "the untouched pattern keeps its audio";
    }
}

TEST_F(BackgroundRenderingTest, TheSwitchInThePreferencesTurnsItOff) {
    background()->SetEnabled(false);
    BusRecorder recorder;
    Edit(patterns[0], 1, 66);
    QThread::msleep(kQuietMs * 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(CountOf(recorder.requests(), Request::kSinging), 0);
    EXPECT_EQ(progress()->StateAt(*patterns[0], 0.0, 10.0), State::kWaiting);
    // Play keeps its own request.
    AudioControl::GetInstance()->Play();
    EXPECT_EQ(CountOf(recorder.requests(), Request::kSinging), 1);
    ASSERT_TRUE(WaitUntil([&] { return AllRendered(); }));
    AudioControl::GetInstance()->SetPlaying(false);
    // Turning it on again sings what waits.
    Edit(patterns[1], 1, 66);
    background()->SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return AllRendered(); }));
    EXPECT_EQ(CountOf(recorder.requests(), Request::kSinging), 2);
}

// The service goes away after the song was rendered once, and comes back: what was rendered
// keeps its state and its sound, the rest of the song still plays, the notice stays, and what
// failed is rendered again with no user action.
TEST_F(BackgroundRenderingTest, AnOutageSilencesOnlyWhatFailedAndHealsWhenTheServiceIsBack) {
    Edit(patterns[0], 0, 60);
    ASSERT_TRUE(WaitUntil([&] { return AllRendered(); }));
    const int rendered_in_second = progress()->CountsOf(*patterns[1]).ready;

    server.Shutdown();
    std::atomic<int> unreachable_signals{0};
    QObject watcher;
    QObject::connect(progress(), &RenderProgress::SnServiceReachableChanged, &watcher,
                     [&](bool reachable) { unreachable_signals += reachable ? 0 : 1; });
    BusRecorder recorder;
    Edit(patterns[0], 3, 70);
    ASSERT_TRUE(WaitUntil([&] { return progress()->IsServiceUnreachable(); }));
    ASSERT_TRUE(WaitUntil([&] { return progress()->CountsOf(*patterns[0]).failed > 0; }));
    QString reason;
    EXPECT_EQ(progress()->StateAt(*patterns[0], 2.3, 2.8, &reason), State::kFailed);
    EXPECT_EQ(reason, QStringLiteral("无法连接合成服务"));
    // What was rendered before keeps its state.
    EXPECT_EQ(progress()->CountsOf(*patterns[1]).ready, rendered_in_second);
    EXPECT_TRUE(Rendered(patterns[1]));

    // Play plays what can play: nothing waits on the failed stretch, the audio track sounds
    // there, and the singing rendered before sounds where it is.
    auto* control = AudioControl::GetInstance();
    control->Seek(2.5, false);
    EXPECT_TRUE(control->IsRenderedAtPos());
    EXPECT_GT(Loudness(2.5, false, false), 0.05F) << "the audio track";
    EXPECT_LT(Loudness(2.5, false, true), 1e-4F) << "the failed singing is silent";
    EXPECT_GT(Loudness(12.0 + 2.0, false, true), 0.01F) << "singing rendered before the outage";

    // The client keeps trying and the notice stays meanwhile.
    ASSERT_TRUE(WaitUntil([&] { return CountOf(recorder.requests(), Request::kSinging) >= 3; }));
    EXPECT_TRUE(progress()->IsServiceUnreachable());
    EXPECT_EQ(unreachable_signals.load(), 1);
    EXPECT_GT(background()->RemainingRetryMs(), 0);

    ASSERT_TRUE(server.Restart());
    ASSERT_TRUE(WaitUntil([&] { return AllRendered(); }, std::chrono::seconds(30)));
    // The notice and the retries end when the reply that heals is handled on the GUI thread, which
    // a loaded machine may do after the audio is in place.
    EXPECT_TRUE(WaitUntil([&] { return !progress()->IsServiceUnreachable() && background()->RemainingRetryMs() == -1; }))
        << "unreachable " << progress()->IsServiceUnreachable() << ", retry in " << background()->RemainingRetryMs();
    EXPECT_GT(Loudness(2.5, false, true), 0.01F) << "the failed stretch sings once rendered";
}

// Fixed faults: a service that went away in the middle of a round cut the call in flight, which
// came back CANCELLED and did not count as an outage (a short toast, no lasting notice, no
// retries, "CANCELLED" in the tooltip); once it was back, healing waited for the next planned
// retry (up to a minute), and "重试" failed again on the channel's own reconnect wait.
TEST_F(BackgroundRenderingTest, AServiceThatDiesMidRoundIsAnOutageThatHealsTheMomentItIsBack) {
    // The service goes away under its calls: each is cut (its stream reset), not refused.
    server.service().SetScript(Method::kWave,
                               {grpc::StatusCode::OK, "", std::chrono::milliseconds(50), {}, /*reset=*/true});
    BusRecorder recorder;
    Edit(patterns[0], 0, 61);
    ASSERT_TRUE(WaitUntil([&] { return progress()->IsServiceUnreachable(); }));
    // Said in Chinese, not as gRPC's status. (Until the call's own report arrives, which may come
    // after the round's failure, the fragment carries the outage's general reason.)
    QString reason;
    ASSERT_TRUE(WaitUntil([&] {
        return progress()->StateAt(*patterns[0], 0.0, 10.0, &reason) == State::kFailed &&
               reason == QStringLiteral("与合成服务的连接中断了");
    })) << reason.toStdString();
    // The retries follow, and the notice stays meanwhile.
    ASSERT_TRUE(WaitUntil([&] { return CountOf(recorder.requests(), Request::kSinging) >= 3; }));
    EXPECT_TRUE(progress()->IsServiceUnreachable());
    // Then it is gone: calls are refused.
    server.Shutdown();
    server.service().ClearScripts();

    // The next planned retry a minute off: only the service being connected again can heal it
    // within the wait below.
    background()->SetTimings(kQuietMs, 60000);
    ASSERT_TRUE(WaitUntil([&] {
        return background()->RemainingRetryMs() > 30000 && RoundOver(recorder);
    }));
    BusRecorder healing;
    QElapsedTimer since_back;
    ASSERT_TRUE(server.Restart());
    since_back.start();
    ASSERT_TRUE(WaitUntil([&] { return AllRendered(); }, std::chrono::seconds(30)));
    // For the record (timings on a shared machine are not asserted).
    std::cout << "[ healed ] " << since_back.elapsed() << " ms after the service was back\n";
    // The notice ends when the healing reply is handled on the GUI thread, which a loaded machine
    // may do after the audio is in place (a notice stuck on would still fail here).
    EXPECT_TRUE(WaitUntil([&] { return !progress()->IsServiceUnreachable(); }));
    EXPECT_GE(CountOf(healing.replies(), Reply::kServiceReady), 1);
    EXPECT_EQ(CountOf(healing.requests(), Request::kSinging), 1);
    EXPECT_EQ(FailedCalls(healing.requests()), 0);

    // Down again, refused this time; the channel's failed attempts put it into its back-off.
    server.Shutdown();
    Edit(patterns[0], 2, 66);
    // The calls' own failure reports may come after the round's: the failed count is waited for.
    ASSERT_TRUE(WaitUntil([&] {
        return progress()->IsServiceUnreachable() && RoundOver(healing) && progress()->CountsOf(*patterns[0]).failed > 0;
    })) << "failed fragments: " << progress()->CountsOf(*patterns[0]).failed;
    // "重试" right after the service is back: it connects first, so its first call goes through.
    // (A long wait for the connection: the request must go only once connected.)
    background()->SetTimings(kQuietMs, 60000, 60000);
    ASSERT_TRUE(server.Restart());
    BusRecorder retried;
    background()->RetryNow();
    ASSERT_TRUE(WaitUntil([&] { return AllRendered(); }, std::chrono::seconds(30)));
    EXPECT_EQ(CountOf(retried.requests(), Request::kConnect), 1);
    ASSERT_GE(CountOf(retried.requests(), Request::kSinging), 1);
    EXPECT_EQ(FailedCalls(retried.requests()), 0);
    EXPECT_EQ(CountOf(retried.replies(), Reply::kFailed), 0);
    EXPECT_TRUE(WaitUntil([&] { return !progress()->IsServiceUnreachable(); })) << "the notice ends once healed";
}

// Fixed fault: a call still out when an edit interrupted its round failed only after the next round
// had started, and was reported as that round's failure: it stopped the new round, and the outage
// notice stood over a song that was all rendered.
TEST_F(BackgroundRenderingTest, AFailureFromAnInterruptedRoundIsNotTheNextRounds) {
    // The first wave call answers late, as a service that could not be reached.
    server.service().ScriptNext(Method::kWave,
                                {grpc::StatusCode::UNAVAILABLE, "gone", std::chrono::milliseconds(1500), {}});
    BusRecorder recorder;
    Edit(patterns[0], 0, 61);
    ASSERT_TRUE(WaitUntil([&] { return server.service().CallCount(Method::kWave) >= 1; }));
    Edit(patterns[0], 1, 62);
    ASSERT_TRUE(WaitUntil([&] { return AllRendered(); }));
    // The late call has failed and its task has ended: a report it sent is recorded by now.
    ASSERT_TRUE(WaitUntil([&] { return TasksEnded(); }));
    EXPECT_EQ(FailedCalls(recorder.requests()), 0);
    EXPECT_EQ(CountOf(recorder.replies(), Reply::kFailed), 0);
    EXPECT_FALSE(progress()->IsServiceUnreachable());
    EXPECT_TRUE(AllRendered());
}

// Three phrases apart in the first pattern: three fragments.
class PhrasedRenderingTest : public BackgroundRenderingTest {
protected:
    void AddNotes(SingPattern& pattern, int index) override {
        if (index != 0) {
            BackgroundRenderingTest::AddNotes(pattern, index);
            return;
        }
        for (const double phrase : {0.5, 4.0, 7.5}) {
            for (int n = 0; n < 3; ++n) {
                AddNote(pattern, phrase + n * 0.6, 0.5, QStringLiteral("a"), 60 + n);
            }
        }
    }
    /// The outline ids of the pattern's fragments, once read.
    QList<qint64> OutlineIds(const std::shared_ptr<SingPattern>& pattern) const {
        QList<qint64> ids;
        for (const VoiceOutline& outline : VoiceOutlines::GetInstance()->OutlinesOf(*pattern)) {
            ids.append(outline.id);
        }
        return ids;
    }
};

// Fixed fault: one edit while the service could not be reached turned every note of the pattern
// red: the parameter round the piano roll asks for after an edit split the pattern, left every
// segment unmarked and, failing, failed the whole pattern. Only the fragment the edit changed is
// red and silent; the others keep their audio, their marks and their sound, after that round and
// after the singing round of Play.
TEST_F(PhrasedRenderingTest, AnEditDuringAnOutageSilencesOnlyTheFragmentItChanged) {
    Edit(patterns[0], 0, 60);
    ASSERT_TRUE(WaitUntil([&] { return AllRendered(); }));
    ASSERT_EQ(SplitCount(patterns[0]), 3);
    ASSERT_TRUE(WaitUntil([&] { return OutlineIds(patterns[0]).size() == 3; }));
    const QList<qint64> outlines_before = OutlineIds(patterns[0]);
    auto* control = AudioControl::GetInstance();
    const double first = 1.2;   // seconds into each phrase
    const double middle = 4.7;
    const double last = 8.2;
    for (const double at : {first, middle, last}) {
        EXPECT_GT(Loudness(at, false, true), 0.01F) << at;
    }

    // Neither a quiet-time request nor a planned retry within the test: each state below is the
    // one the request before it left.
    background()->SetTimings(60000, 60000);
    server.Shutdown();
    BusRecorder recorder;
    Edit(patterns[0], 4, 70);   // the middle phrase's second note
    control->RequestParams(false);
    // Both the report and the round's failure reach this thread, in that order.
    ASSERT_TRUE(WaitUntil([&] {
        return RoundOver(recorder, Request::kParameters) && progress()->IsServiceUnreachable() &&
               progress()->CountsOf(*patterns[0]).failed > 0;
    }));
    const auto check = [&](const char* when) {
        QString reason;
        EXPECT_EQ(progress()->StateAt(*patterns[0], first - 0.1, first + 0.1), State::kReady) << when;
        EXPECT_EQ(progress()->StateAt(*patterns[0], last - 0.1, last + 0.1), State::kReady) << when;
        EXPECT_EQ(progress()->StateAt(*patterns[0], middle - 0.1, middle + 0.1, &reason), State::kFailed) << when;
        EXPECT_EQ(reason, QStringLiteral("无法连接合成服务")) << when;
        const RenderProgress::Counts counts = progress()->CountsOf(*patterns[0]);
        EXPECT_EQ(counts.ready, 2) << when;
        EXPECT_EQ(counts.failed, 1) << when;
        EXPECT_TRUE(Rendered(patterns[1])) << when;
        // The engine still holds the other phrases: they sound, the changed one is silent, and
        // playback does not wait for it.
        EXPECT_GT(Loudness(first, false, true), 0.01F) << when;
        EXPECT_GT(Loudness(last, false, true), 0.01F) << when;
        EXPECT_LT(Loudness(middle, false, true), 1e-4F) << when;
        control->Seek(middle, false);
        EXPECT_TRUE(control->IsRenderedAtPos()) << when;
        ASSERT_TRUE(WaitUntil([&] { return OutlineIds(patterns[0]).size() == 2; })) << when;
        const QList<qint64> outlines = OutlineIds(patterns[0]);
        EXPECT_EQ(outlines.first(), outlines_before.first()) << when;
        EXPECT_EQ(outlines.last(), outlines_before.last()) << when;
    };
    check("after the parameter round");

    // Play asks for the singing: the round splits the edit again and fails the same way.
    control->Seek(0.0, false);
    control->Play();
    ASSERT_TRUE(WaitUntil([&] {
        return RoundOver(recorder) && !SingingQueue::GetInstance()->Waits(*patterns[0]) &&
               progress()->CountsOf(*patterns[0]).failed > 0;
    }));
    control->SetPlaying(false);
    check("after Play");
}

}  // namespace
}  // namespace zerlin::test
