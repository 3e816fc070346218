// Rendering end to end: the provider behind the bus renders a work built in code against the
// service fake on 127.0.0.1, with the engine offline.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <functional>
#include <shared_mutex>

#include "ai/engine/quantified_score.h"
#include "ai/engine/score_test_support.h"
#include "ai/engine/score_util.h"
#include "ai/engine/split_util.h"
#include "app/account/user_account.h"
#include "audio/support/engine_fixture.h"
#include "center/app_config_center.h"
#include "center/diagnosis_center.h"
#include "center/sensor_center.h"
#include "center/user_work_center.h"
#include "document/document.h"
#include "document/model_notice.h"
#include "fakes/fake_synthesis_service.h"
#include "models/models_test_env.h"
#include "models/rendering/singing_queue.h"
#include "models/rendering/steps/wr_cache_step.h"
#include "models/rendering/work_rendering_provider.h"
#include "models/rendering/wr_pattern_rendering_handler.h"
#include "rendering_test_support.h"
#include "works/bean/ai_singer.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/singer_list.h"
#include "works/bean/work.h"

namespace {

using namespace zerlin;
using zerlin::test::BusRecorder;
using zerlin::test::LogCapture;
using zerlin::test::WaitUntil;
using Method = FakeSynthesisService::Method;
using Reply = WorkRenderingResponseEvent;
using Request = WorkRenderingRequestEvent;

// Drives the rendering provider through the model bus and checks what a caller can see: reply
// events, service calls, audio in the engine and patterns left in SingingQueue. Each test starts
// with two patterns of one track and a local fake service that counts its calls. Usually a test
// sends a request, waits for the idle reply and compares the recorded replies or call counts. The
// provider's fragment lists are read under the state's mutex, and later edits are made under the
// work's model lock. Two tests call a singing handler directly to act in the middle of a round.
const QString kSinger = QStringLiteral("pipeline-singer");

int Count(const std::vector<int>& types, int type) { return static_cast<int>(std::count(types.begin(), types.end(), type)); }

// The server and the work belong to one test, but the bus, SingingQueue and UserWorkCenter are
// singletons that outlive it. TearDown therefore has to release and clear them, or the next test
// would start with leftover patterns.
class RenderingPipelineTest : public audio::test::EngineTest {
protected:
    static void SetUpTestSuite() { zerlin::test::LoadPhoneTables(); }

    // The order matters: the server must run before its address is used, the provider is looked up
    // after rendering has started, and the work is announced last, when everything that reacts to
    // it is in place.
    void SetUp() override {
        EngineTest::SetUp();
        Prepare(512);
        ASSERT_TRUE(server.is_running());
        ASSERT_TRUE(zerlin::test::StartRenderingAgainst(server.address(), kSinger, QStringLiteral("歌手甲")));
        provider = qobject_cast<WorkRenderingProvider*>(bus->GetProvider(ModelProvider::kWorkRenderingProvider));
        ASSERT_NE(provider, nullptr);
        state = provider->shared_state();
        BuildWork();
    }
    void TearDown() override {
        emit bus->SnRelease();
        // The provider's threads have to end before the work, the queue and the engine are taken
        // away, since they may still be using them.
        bus->WaitForProviderThreads();
        UserWorkCenter::GetInstance()->SetCurrentWork(-1, nullptr);
        SingingQueue::GetInstance()->Clear();
        EngineTest::TearDown();
    }

    // Two patterns of one singing track, 10 s each, on a work whose ticks are milliseconds.
    void BuildWork() {
        work = zerlin::test::MakeMillisecondWork();
        track = std::make_shared<SingTrack>(QStringLiteral("#336699"), kSinger);
        work->AddTrack(track);
        engine_track = audio::sdk::addTrack(0);
        // Patterns start at 0 and 12000 ticks and last 10000, so a 2 s gap lies between them.
        for (int i = 0; i < 2; ++i) {
            auto pattern = std::make_shared<SingPattern>(i * 12000, 10000);
            track->AddPattern(pattern);
            // Six notes of 0.5 s start every 0.6 s from 0.5 s, so the last ends at 4.0 s and a 2 s
            // rest comes before the note at 6.0 s. How many fragments this gives is left to
            // SplitCount.
            for (int n = 0; n < 6; ++n) {
                zerlin::test::AddNote(*pattern, 0.5 + n * 0.6, 0.5, QStringLiteral("a"), 60 + n);
            }
            zerlin::test::AddNote(*pattern, 6.0, 0.5, QStringLiteral("a"), 67);
            const double start = i * 12.0;
            const int64_t engine_pattern = audio::sdk::addAISingerPattern(engine_track, start, start + 10, start,
                                                                          start + 10);
            // These two ids tie the model's pattern to its counterpart in the engine; audio is
            // handed over and removed by them.
            pattern->pattern_id().set_engine_track_id(engine_track);
            pattern->pattern_id().set_engine_pattern_id(engine_pattern);
            patterns.append(pattern);
        }
        UserWorkCenter::GetInstance()->SetCurrentWork(1, work);
        zerlin::test::AnnounceOpenedWork();
    }
    static bool Waiting(const std::shared_ptr<SingPattern>& pattern) {
        return SingingQueue::GetInstance()->Waits(*pattern);
    }

    /// How many fragments the splitter makes of the pattern as it is now.
    int SplitCount(const std::shared_ptr<SingPattern>& pattern) {
        // Uses the program's own quantifying and splitting, so the expected counts follow the
        // splitter and the tests check only what happens to its fragments.
        const auto score = QuantifyScore(work, pattern);
        return static_cast<int>(SplitFragments(score, QuantifiedScore::BuildFragments(score)).size());
    }

    void Send(const Request& request) {
        emit bus->SnReqRenderingByWorkRendering(request);
        // The empty call is queued behind the request on the provider's thread, so its return
        // means that the request has been handled. Tasks started by the request may still be
        // running. Calling this from the provider's own thread would deadlock.
        QMetaObject::invokeMethod(provider, [] {}, Qt::BlockingQueuedConnection);
    }
    /// Sends and waits for the reply that says the request's type is idle.
    void Render(const Request& request, BusRecorder& recorder) {
        // The recorder must be new for this request: an idle reply left from an earlier one would
        // end the wait at once. A failed ASSERT leaves only this helper, and the test itself goes
        // on.
        const int idle = request.type() == Request::kSinging ? Reply::kSingingIdle : Reply::kParameterIdle;
        Send(request);
        ASSERT_TRUE(WaitUntil([&] { return Count(recorder.reply_types(), idle) > 0; }));
        // Let a late duplicate show up, if there were one.
        QThread::msleep(50);
    }

    QList<WRFragmentPtr> Listed() {
        // The lists are copied under the lock, so callers can walk them afterwards while the
        // provider replaces its own. The fragments in them are still shared.
        std::lock_guard<std::mutex> lock(state->mutex);
        QList<WRFragmentPtr> all;
        for (const auto& list : state->fragments) {
            all += list;
        }
        return all;
    }
    QList<WRFragmentPtr> ListedOf(const std::shared_ptr<SingPattern>& pattern) {
        std::lock_guard<std::mutex> lock(state->mutex);
        // value() gives an empty list for a pattern that has no fragments, without adding an
        // entry.
        return state->fragments.value(pattern->pattern_id());
    }

    std::map<Method, int> Calls() {
        auto& s = server.service();
        return {{Method::kBaseMetadata, s.CallCount(Method::kBaseMetadata)},
                {Method::kAdditionMetadata, s.CallCount(Method::kAdditionMetadata)},
                {Method::kWave, s.CallCount(Method::kWave)}};
    }
    std::map<Method, int> CallsSince(const std::map<Method, int>& before) {
        auto now = Calls();
        for (auto& [method, count] : now) {
            // Calls() fills the same three keys each time, so at() finds every method in the
            // earlier snapshot.
            count -= before.at(method);
        }
        return now;
    }

    /// An edit on the GUI thread, under the model lock, as the editing commands make it.
    template <typename F>
    void Edit(const std::shared_ptr<SingPattern>& pattern, F change) {
        // The exclusive lock keeps a running split from reading half an edit. The notice puts the
        // pattern back in SingingQueue; without it the next singing request would pass the edit
        // by.
        std::unique_lock<std::shared_mutex> lock(work->model_mutex());
        change(*pattern);
        CurrentDocument()->Tell({ModelNotice::What::kCurvesChanged, track, pattern});
    }
    static void SetCurve(SingPattern& pattern, int curve, int from_tick, int to_tick, float value) {
        QList<float>& values = pattern.GetCurve(curve);
        // The range excludes to_tick and is cut at the end of the curve, so 0 to 10000 never
        // writes past a shorter list.
        for (int t = from_tick; t < to_tick && t < values.size(); ++t) {
            values[t] = value;
        }
    }

    zerlin::testing::ScopedDataRoot root;
    ModelProvider* bus = ModelProvider::GetInstance();
    FakeSynthesisServer server{FakeSynthesisServer::Transport::kLoopback};
    WorkRenderingProvider* provider = nullptr;
    std::shared_ptr<WRSharedState> state;
    std::shared_ptr<Work> work;
    std::shared_ptr<SingTrack> track;
    QList<std::shared_ptr<SingPattern>> patterns;
    int engine_track = -1;
};

TEST_F(RenderingPipelineTest, ASingingRequestRendersEveryFragmentOnceAndASecondFindsThemReady) {
    // Drops events staged by earlier tests, so that the single one counted below comes from this
    // request.
    SensorCenter::GetInstance()->TakeStagedEvents();
    const int expected = SplitCount(patterns[0]) + SplitCount(patterns[1]);
    ASSERT_GE(expected, 2);
    BusRecorder recorder;
    Render(Request(Request::kSinging), recorder);

    const std::vector<int> types = recorder.reply_types();
    // Only the first and the last reply have a fixed place: fragments finish in whatever order
    // their calls return, so the replies between are counted, not compared in sequence.
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types[0], Reply::kAccepted);
    EXPECT_EQ(Count(types, Reply::kHandled), 1);
    EXPECT_EQ(Count(types, Reply::kSingingFragmentDone), expected);
    EXPECT_EQ(Count(types, Reply::kSingingIdle), 1);
    EXPECT_EQ(types.back(), Reply::kSingingIdle);
    EXPECT_EQ(server.service().CallCount(Method::kWave), expected);

    const QList<WRFragmentPtr> listed = Listed();
    ASSERT_EQ(listed.size(), expected);
    // Collecting the ids in a set shows that no two fragments share audio: its size must equal the
    // number of fragments.
    QSet<int64_t> audio_ids;
    for (const auto& f : listed) {
        EXPECT_TRUE(f->has_audio());
        audio_ids.insert(f->audio_id());
    }
    EXPECT_EQ(audio_ids.size(), expected);
    const auto events = SensorCenter::GetInstance()->TakeStagedEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].name, QStringLiteral("finish_rendering"));

    // Nothing changed: every segment turns ready and nothing is queued or fetched.
    const auto before = Calls();
    BusRecorder second;
    Render(Request(Request::kSinging), second);
    // No fragment reply may appear here, since fragments that are already complete are not
    // delivered again.
    EXPECT_EQ(second.reply_types(), (std::vector<int>{Reply::kAccepted, Reply::kHandled, Reply::kSingingIdle}));
    EXPECT_EQ(CallsSince(before), (std::map<Method, int>{{Method::kBaseMetadata, 0}, {Method::kAdditionMetadata, 0},
                                                         {Method::kWave, 0}}));
    for (const auto& pattern : patterns) {
        EXPECT_FALSE(Waiting(pattern));
        const auto segments = pattern->segments();
        EXPECT_FALSE(segments.isEmpty());
        for (const auto& segment : segments) {
            EXPECT_TRUE(segment.is_ready);
        }
    }
    // The engine holds each fragment's audio exactly once.
    for (const int64_t id : audio_ids) {
        bool held = false;
        for (const auto& f : listed) {
            if (f->audio_id() == id) {
                // Removal doubles as the test for presence and takes the audio out of the engine,
                // so this loop has to stay at the end.
                held = audio::sdk::removeFragment(engine_track, f->pattern_id().engine_pattern_id(), id);
            }
        }
        EXPECT_TRUE(held) << "audio " << id;
    }
}

// A singing handler that lets the test act in the window between releasing the queues and
// waking the scheduler.
class SeamedSingingHandler : public WRSingingHandler {
public:
    // Left empty, the handler behaves like its base class. The function runs on the thread that
    // called handle(), which waits for it to return.
    std::function<void()> seam;

protected:
    void OnQueuesReleased() override {
        if (seam) {
            seam();
        }
    }
};

// The handler has to clear the old interrupt before it frees the queues. Otherwise a task that
// starts in the window would still see the interrupt and give up, with its fragment left among the
// running ones.
TEST_F(RenderingPipelineTest, ATaskStartedAsSoonAsTheQueuesAreFreeIsNotStranded) {
    state->interrupted.store(true);   // as a user's interrupt leaves it
    SeamedSingingHandler handler;
    bool called_in_window = false;
    handler.seam = [&] {
        // The scheduler wakes for any reason (a delivery, a spurious wake-up) and starts a task.
        state->condition.notify_all();
        // Reaching the service proves that a task started inside the window, before the handler
        // itself wakes the scheduler. Should none start within 3 s, the test fails instead of
        // hanging.
        called_in_window = server.service().WaitForCalls(Method::kBaseMetadata, 1, std::chrono::seconds(3));
    };
    // Created before handle() because the first replies can arrive while that call is still
    // running.
    BusRecorder recorder;
    const WRParams params;
    handler.handle(*state, params);
    EXPECT_TRUE(called_in_window);
    // Every fragment is rendered, none is left marked running.
    ASSERT_TRUE(WaitUntil([&] { return Count(recorder.reply_types(), Reply::kSingingIdle) > 0; }));
    for (const auto& f : Listed()) {
        EXPECT_TRUE(f->has_audio()) << f->hash_id();
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    EXPECT_TRUE(state->running.value(kWRSingingTask).isEmpty());
}

// A fragment's content is split over three ids: base metadata, addition metadata and wave. An edit
// must refetch only the levels whose id it changes. The steps build on each other, so the pitch
// step still has the energy of the first step.
TEST_F(RenderingPipelineTest, EditsFetchOnlyWhatTheirLevelInvalidates) {
    BusRecorder recorder;
    Render(Request(Request::kSinging), recorder);
    const auto& first = patterns[0];
    const int first_count = ListedOf(first).size();
    // With no fragments every expected count would be 0 and the steps would prove nothing.
    ASSERT_GT(first_count, 0);

    struct Step {
        const char* name;
        std::function<void(SingPattern&)> edit;
        std::map<Method, int> calls;
    };
    const int n = first_count;
    // Energy values ≥ 0 enter only the wave id; pitch values enter the addition id too.
    const std::vector<Step> steps = {
        {"energy", [](SingPattern& p) { SetCurve(p, CurveContainer::kEnergyCurve, 0, 10000, 0.8f); },
         {{Method::kBaseMetadata, 0}, {Method::kAdditionMetadata, 0}, {Method::kWave, n}}},
        {"pitch", [](SingPattern& p) { SetCurve(p, CurveContainer::kPitchCurve, 0, 10000, 64.0f); },
         {{Method::kBaseMetadata, 0}, {Method::kAdditionMetadata, n}, {Method::kWave, n}}},
        {"back to the first content",
         [](SingPattern& p) {
             // Setting both curves back to -1 restores the ids of the first round, so the cache
             // answers all three levels and no call is expected.
             SetCurve(p, CurveContainer::kEnergyCurve, 0, 10000, -1.0f);
             SetCurve(p, CurveContainer::kPitchCurve, 0, 10000, -1.0f);
         },
         {{Method::kBaseMetadata, 0}, {Method::kAdditionMetadata, 0}, {Method::kWave, 0}}},
    };
    for (const Step& step : steps) {
        // Taken before the edit, because the next round replaces the listed fragments and the old
        // ones are checked below.
        const QList<WRFragmentPtr> old = ListedOf(first);
        const auto before = Calls();
        Edit(first, step.edit);
        BusRecorder replies;
        Render(Request(Request::kSinging), replies);
        EXPECT_EQ(CallsSince(before), step.calls) << step.name;
        const QList<WRFragmentPtr> now = ListedOf(first);
        // Curve edits leave the notes alone, so the split must still give the same number of
        // fragments.
        ASSERT_EQ(now.size(), n) << step.name;
        for (const auto& f : now) {
            EXPECT_TRUE(f->has_audio()) << step.name;
        }
        if (step.calls.at(Method::kWave) > 0) {
            // The replaced waves have left the engine.
            for (const auto& f : old) {
                EXPECT_FALSE(f->has_audio()) << step.name;
                EXPECT_FALSE(audio::sdk::removeFragment(engine_track, f->pattern_id().engine_pattern_id(),
                                                        f->audio_id()))
                    << step.name;
            }
        }
    }

    // A parameter request then a singing request for one edit: the second fetches only waves.
    const auto before = Calls();
    // Pitch 62 has not been rendered before, unlike 64 and -1, so the cache cannot answer for it.
    Edit(first, [](SingPattern& p) { SetCurve(p, CurveContainer::kPitchCurve, 0, 10000, 62.0f); });
    BusRecorder parameters;
    Render(Request(Request::kParameters), parameters);
    // Parameters alone do not finish a pattern: it must stay in the queue so that the next singing
    // request fetches its waves.
    EXPECT_TRUE(Waiting(first));
    // Left waiting, but split: its marks are those of the new split.
    EXPECT_FALSE(SingingQueue::GetInstance()->WaitsUnsplit(*first));
    EXPECT_EQ(CallsSince(before),
              (std::map<Method, int>{{Method::kBaseMetadata, 0}, {Method::kAdditionMetadata, n}, {Method::kWave, 0}}));
    const auto between = Calls();
    BusRecorder singing;
    Render(Request(Request::kSinging), singing);
    EXPECT_EQ(CallsSince(between),
              (std::map<Method, int>{{Method::kBaseMetadata, 0}, {Method::kAdditionMetadata, 0}, {Method::kWave, n}}));
    EXPECT_FALSE(Waiting(first));
}

// Both refusals must leave the work to be done in the queue. During a token refresh a request is
// answered as handled without being accepted; with an unknown singer it is accepted and then fails
// as a whole.
TEST_F(RenderingPipelineTest, ATokenRefreshOrAMissingSingerStopsTheRequestEarly) {
    UserAccount::GetInstance()->set_token_refreshing(true);
    {
        BusRecorder recorder;
        Send(Request(Request::kSinging));
        Send(Request(Request::kParameters));
        Request exporting(Request::kSinging);
        exporting.SetParam(Request::kExportAudio, true);
        Send(exporting);
        QCoreApplication::processEvents();
        // Three requests give two replies, because the export request is not answered.
        EXPECT_EQ(recorder.reply_types(), (std::vector<int>{Reply::kHandled, Reply::kHandled}));
    }
    UserAccount::GetInstance()->set_token_refreshing(false);
    // The refused requests must not have taken the pattern out of the queue, or its rendering
    // would be lost.
    EXPECT_TRUE(Waiting(patterns[0]));

    // The second dirty pattern's singer is gone: nothing is split, merged or queued.
    auto other = std::make_shared<SingTrack>(QStringLiteral("#993366"), QStringLiteral("no-such-singer"));
    auto orphan = std::make_shared<SingPattern>(30000, 4000);
    zerlin::test::AddNote(*orphan, 0.5, 0.5);
    {
        std::unique_lock<std::shared_mutex> lock(work->model_mutex());
        work->AddTrack(other);
        other->AddPattern(orphan);
    }
    CurrentDocument()->Tell({ModelNotice::What::kTrackAdded, other});
    BusRecorder recorder;
    Send(Request(Request::kSinging));
    QCoreApplication::processEvents();
    const auto replies = recorder.replies();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].type(), Reply::kAccepted);
    EXPECT_EQ(replies[1].type(), Reply::kFailed);
    EXPECT_EQ(replies[1].text, QStringLiteral("歌手不存在，请尝试更换歌手后再进行创作"));
    // The first two patterns have a valid singer but must wait as well: one missing singer stops
    // the round for all of them.
    for (const auto& pattern : {patterns[0], patterns[1], orphan}) {
        EXPECT_TRUE(Waiting(pattern));
    }
    EXPECT_TRUE(Listed().isEmpty());
    EXPECT_EQ(server.service().CallCount(Method::kBaseMetadata), 0);

    // What the failed round took is sung by the next one, once the singer is there again.
    {
        std::unique_lock<std::shared_mutex> lock(work->model_mutex());
        work->RemoveTrack(other);
    }
    CurrentDocument()->Tell({ModelNotice::What::kTrackRemoved, other});
    BusRecorder again;
    Render(Request(Request::kSinging), again);
    // The counter runs from the start of the test, so this total also shows that the failed round
    // fetched no wave.
    EXPECT_EQ(server.service().CallCount(Method::kWave), SplitCount(patterns[0]) + SplitCount(patterns[1]));
    EXPECT_FALSE(Waiting(patterns[0]));
    EXPECT_FALSE(Waiting(patterns[1]));
}

TEST_F(RenderingPipelineTest, AnEditMadeWhileARoundRunsIsSungByTheNextRound) {
    const auto& first = patterns[0];
    SeamedSingingHandler handler;
    // The edit lands after the round has split the pattern and before its tasks end.
    handler.seam = [&] { Edit(first, [](SingPattern& p) { SetCurve(p, CurveContainer::kEnergyCurve, 0, 10000, 0.8f); }); };
    BusRecorder recorder;
    const WRParams params;
    handler.handle(*state, params);
    ASSERT_TRUE(WaitUntil([&] { return Count(recorder.reply_types(), Reply::kSingingIdle) > 0; }));
    // The round finished the content it had split, not the later edit, so it must not mark the
    // pattern as done. The second pattern was not edited and has left the queue.
    EXPECT_TRUE(Waiting(first));
    EXPECT_FALSE(Waiting(patterns[1]));

    // The next round sings the edited energy: new waves for the first pattern alone.
    const auto before = Calls();
    BusRecorder next;
    Render(Request(Request::kSinging), next);
    EXPECT_EQ(CallsSince(before), (std::map<Method, int>{{Method::kBaseMetadata, 0},
                                                         {Method::kAdditionMetadata, 0},
                                                         {Method::kWave, static_cast<int>(ListedOf(first).size())}}));
    EXPECT_FALSE(Waiting(first));
}

// The provider keeps state between these blocks, namely the interrupt flag and the number of
// sensitive-word failures, so their order is part of the test.
TEST_F(RenderingPipelineTest, ServiceFailuresBecomeRepliesAndUserInterruptsAreAnsweredOnce) {
    auto failure = [](int grpc_code) {
        Request request(Request::kInterrupt);
        request.SetParam(Request::kErrorCode, 22);
        request.SetParam(Request::kGrpcCode, grpc_code);
        return request;
    };
    // Clears the interrupt flag as a new request would, so the next failure is handled in full.
    auto rearm = [&] { state->interrupted.store(false); };
    const QString sensitive = QStringLiteral(
        "检测到有敏感文案，请尝试重新输入或替换文字，如有问题可点击软件左上角「帮助」-「用户反馈」与我们联系~");
    const QString repeated = QStringLiteral("注意：\n检测到您多次输入敏感词汇，请重新检查您的歌词输入");

    struct Expected {
        int flag;
        QString text;
    };
    // The rows are consecutive failures, not independent cases: the first two give the plain
    // notice with flag 0, and the third switches to the sterner text with flag 1.
    for (const Expected& e : {Expected{0, sensitive}, Expected{0, sensitive}, Expected{1, repeated}}) {
        rearm();
        BusRecorder recorder;
        // Status 9 is gRPC's FAILED_PRECONDITION, which must give a notice and then a failure
        // carrying the same text.
        Send(failure(9));
        const auto replies = recorder.replies();
        ASSERT_EQ(replies.size(), 2u);
        EXPECT_EQ(replies[0].type(), Reply::kFailureNotice);
        EXPECT_EQ(replies[0].flag(), e.flag);
        EXPECT_EQ(replies[0].text, e.text);
        EXPECT_EQ(replies[1].type(), Reply::kFailed);
        EXPECT_EQ(replies[1].text, e.text);
        EXPECT_TRUE(state->interrupted.load());
    }

    {
        rearm();
        BusRecorder recorder;
        QSignalSpy refresh(bus, &ModelProvider::SnReqRefreshUserInfoWithMaroviaTokenByNet);
        // Status 16 is gRPC's UNAUTHENTICATED. It must ask for new user info once and send a
        // failure without text, so that no message is shown for it.
        Send(failure(16));
        ASSERT_EQ(refresh.count(), 1);
        EXPECT_EQ(refresh[0][0].toBool(), true);
        EXPECT_EQ(refresh[0][1].toBool(), false);
        const auto replies = recorder.replies();
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].type(), Reply::kFailed);
        EXPECT_TRUE(replies[0].text.isEmpty());
    }
    {
        rearm();
        BusRecorder recorder;
        LogCapture log;
        // Status 14 is gRPC's UNAVAILABLE, reported as a network problem. The log carries the code
        // 109, while the diagnosis report keeps the original 14.
        Send(failure(14));
        const auto replies = recorder.replies();
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].type(), Reply::kFailed);
        EXPECT_TRUE(replies[0].text.startsWith(QStringLiteral("合成失败~请检查网络问题")));
        EXPECT_TRUE(log.Contains(QStringLiteral("合成错误码：109")));
        EXPECT_TRUE(DiagnosisCenter::GetInstance()->report().contains(QStringLiteral("grpc error code: 14;")));
    }
    {
        // A failure while everything is already stopped is not announced again.
        BusRecorder recorder;
        // rearm() is not called in this block: the interrupt flag set by the failure before it is
        // what keeps this one silent.
        Send(failure(14));
        EXPECT_TRUE(recorder.replies().empty());
    }

    rearm();
    Request interrupt(Request::kInterrupt);
    interrupt.SetParam(Request::kErrorCode, 1);
    BusRecorder recorder;
    Send(interrupt);
    EXPECT_EQ(recorder.reply_types(), std::vector<int>{Reply::kInterrupted});
    Send(interrupt);
    // The same recorder is read again, so a single entry means that the second interrupt added no
    // reply.
    EXPECT_EQ(recorder.reply_types(), std::vector<int>{Reply::kInterrupted});
}

TEST_F(RenderingPipelineTest, AReleaseWhileSingingTasksRunAnswersAtOnceAndLeavesNoAudio) {
    SensorCenter::GetInstance()->TakeStagedEvents();
    const int expected = SplitCount(patterns[0]) + SplitCount(patterns[1]);
    // The first wave comes back at once, every later one waits.
    FakeSynthesisService::Script slow;
    slow.delay = std::chrono::milliseconds(6000);
    server.service().SetScript(Method::kWave, slow);
    // Applies to the next wave call only and has no delay; later calls fall back to the slow
    // script set above.
    server.service().ScriptNext(Method::kWave, FakeSynthesisService::Script{});
    BusRecorder recorder;
    Send(Request(Request::kSinging));
    ASSERT_TRUE(WaitUntil([&] { return Count(recorder.reply_types(), Reply::kSingingFragmentDone) == 1; }));
    // Every running task is inside its call before the release; a task still queued then would
    // never call, so waiting for it afterwards only measured how busy the machine was.
    ASSERT_TRUE(server.service().WaitForCalls(Method::kWave, std::min(expected, 6), std::chrono::seconds(30)));
    // Kept from before the release, which empties the state's lists; the fragments are needed
    // below to ask the engine about their audio.
    const QList<WRFragmentPtr> listed = Listed();
    ASSERT_EQ(listed.size(), expected);

    Send(Request(Request::kRelease));
    // The delayed wave calls still have seconds to go, so a reply at this point shows that the
    // release does not wait for them.
    EXPECT_EQ(recorder.reply_types().back(), Reply::kReleased);
    EXPECT_TRUE(Listed().isEmpty());
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        EXPECT_EQ(state->cache.Size(), 0);
        for (const auto& queue : state->waiting) {
            EXPECT_TRUE(queue.isEmpty());
        }
    }
    // The delayed calls end; nothing they bring reaches the engine, and no reply 4 or 6 follows.
    QThread::msleep(6500);
    QCoreApplication::processEvents();
    // The one fragment reply is the one from before the release; a late wave must not add another.
    EXPECT_EQ(Count(recorder.reply_types(), Reply::kSingingFragmentDone), 1);
    EXPECT_EQ(Count(recorder.reply_types(), Reply::kSingingIdle), 0);
    for (const auto& f : listed) {
        // A fragment that never got audio has a negative id, and there is nothing to look for in
        // the engine.
        if (f->audio_id() >= 0) {
            EXPECT_FALSE(audio::sdk::removeFragment(engine_track, f->pattern_id().engine_pattern_id(), f->audio_id()));
        }
    }
    // A released round did not finish, so it must not stage the event that marks finished
    // rendering.
    EXPECT_TRUE(SensorCenter::GetInstance()->TakeStagedEvents().isEmpty());
}

TEST_F(RenderingPipelineTest, CachedAudioTheEngineRefusesIsReportedAsCodeEleven) {
    BusRecorder first;
    Render(Request(Request::kSinging), first);
    // Same content under an engine pattern the engine does not know: the cache holds every answer,
    // and handing the audio over fails.
    Edit(patterns[0], [](SingPattern& p) { p.pattern_id().set_engine_pattern_id(987654); });
    BusRecorder recorder;
    Send(Request(Request::kSinging));
    QCoreApplication::processEvents();
    // A task reports its failure by sending an interrupt request over the same bus, so it shows up
    // among the recorded requests and not only as a reply.
    const auto requests = recorder.requests();
    ASSERT_FALSE(requests.empty());
    const Request& failure = requests.back();
    EXPECT_EQ(failure.type(), Request::kInterrupt);
    EXPECT_EQ(failure.params().value(Request::kErrorCode).toInt(), 11);
    // Waits for exactly one failure reply, however many fragments the engine refused.
    ASSERT_TRUE(WaitUntil([&] { return Count(recorder.reply_types(), Reply::kFailed) == 1; }));
    const auto replies = recorder.replies();
    EXPECT_EQ(replies[0].type(), Reply::kAccepted);
    EXPECT_EQ(replies[1].type(), Reply::kHandled);
    EXPECT_EQ(replies.back().text, QStringLiteral("设置Audio音频失败，请重试"));
    for (const auto& f : ListedOf(patterns[0])) {
        EXPECT_FALSE(f->has_audio());
    }
}

// The editor changes notes on this thread while requests split the same patterns on the provider
// thread and the pool delivers the answers (singing ones with audio decoded before the model lock
// is taken): the model lock keeps them apart (run under ThreadSanitizer).
TEST_F(RenderingPipelineTest, EditingNotesWhileRequestsRunIsSafe) {
    const struct {
        int request;
        int task;
    } kinds[] = {{Request::kParameters, kWRParameterTask}, {Request::kSinging, kWRSingingTask}};
    for (const auto& kind : kinds) {
        BusRecorder recorder;
        for (int round = 0; round < 20; ++round) {
            // Emitted without waiting, unlike Send(), so the provider may be splitting while the
            // edits below run.
            emit bus->SnReqRenderingByWorkRendering(Request(kind.request));
            for (const auto& pattern : patterns) {
                std::unique_lock<std::shared_mutex> lock(work->model_mutex());
                // Even rounds add a note at 8.0 s, after all the others, and odd rounds take the
                // last note off again. After 20 rounds each pattern has its original notes.
                if (round % 2 == 0) {
                    zerlin::test::AddNote(*pattern, 8.0, 0.4, QStringLiteral("a"), 62);
                } else {
                    pattern->RemoveNote(pattern->GetNote(pattern->GetNoteCount() - 1));
                }
                // The 100-tick window moves on with each round (round 3 writes 300 to 399), so
                // every round changes other ticks.
                SetCurve(*pattern, CurveContainer::kEnergyCurve, round * 100, round * 100 + 100, 0.5f);
            }
            QThread::msleep(5);
        }
        // This last request goes through Send(), so all those emitted before it have been handled
        // when it returns.
        Send(Request(kind.request));
        // Empty queues are awaited instead of an idle reply, because such a reply may stem from
        // one of the earlier rounds.
        ASSERT_TRUE(WaitUntil([&] {
            std::lock_guard<std::mutex> lock(state->mutex);
            return state->waiting.value(kind.task).isEmpty() && state->running.value(kind.task).isEmpty();
        })) << kind.request;
        // 20 requests from the loop and one after it make 21; the recorder is new for each kind.
        EXPECT_GE(Count(recorder.reply_types(), Reply::kAccepted), 21) << kind.request;
    }
}

TEST_F(RenderingPipelineTest, AnExportRequestIsSilentAndCounted) {
    const int before = AppConfigCenter::GetInstance()->GetExportSetting()->rendering_times();
    Request exporting(Request::kSinging);
    exporting.SetParam(Request::kExportAudio, true);
    BusRecorder recorder;
    // Render() returns only after the idle reply, so the export run leaves out the accepted and
    // handled replies but still says when it is done.
    Render(exporting, recorder);
    EXPECT_EQ(Count(recorder.reply_types(), Reply::kAccepted), 0);
    EXPECT_EQ(Count(recorder.reply_types(), Reply::kHandled), 0);
    // Compared with the count read beforehand, since the setting may already hold a number from
    // earlier runs.
    EXPECT_EQ(AppConfigCenter::GetInstance()->GetExportSetting()->rendering_times(), before + 1);
}

}  // namespace
