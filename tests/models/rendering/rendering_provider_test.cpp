// The rendering provider behind the real bus: start-up, dispatch, server change and teardown.
#include <gtest/gtest.h>

#include <algorithm>

#include <QThreadPool>

#include "audio/support/engine_fixture.h"
#include "document/document.h"
#include "fakes/fake_synthesis_service.h"
#include "models/models_test_env.h"
#include "models/rendering/grpc_warm_up.h"
#include "models/rendering/rendering_handler_interface.h"
#include "models/rendering/steps/grpc_call_context.h"
#include "models/rendering/synthesis_endpoint.h"
#include "models/rendering/work_rendering_provider.h"
#include "models/rendering/work_rendering_scheduler.h"
#include "models/rendering/wr_stub_map.h"
#include "rendering_test_support.h"
#include "util/worker_pool.h"
#include "works/bean/work.h"

namespace {

using namespace zerlin;
using zerlin::test::BusRecorder;
using zerlin::test::LogCapture;
using zerlin::test::MakeSungFragment;
using zerlin::test::WaitUntil;
using Method = FakeSynthesisService::Method;

// Get on the stub map returns a pointer, so the tests compare the entries under these keys by
// identity: equal pointers mean one shared stub, and an unequal one means that a server change
// replaced that entry alone.
constexpr WRStubKey kBase = WRStubKey::kBaseMetadata;
constexpr WRStubKey kAddition = WRStubKey::kAdditionMetadata;
constexpr WRStubKey kWave = WRStubKey::kWave;

// The engine runs offline so that singing deliveries are accepted.
class RenderingProviderTest : public audio::test::EngineTest {
protected:
    // The base set-up comes first, then the engine gets the track and pattern that QueueSinging
    // puts its fragments on. If a server is not running, the fatal assertion makes googletest skip
    // the test body, but TearDown still runs, which is why TearDown uses the bus and not the
    // provider pointer.
    void SetUp() override {
        EngineTest::SetUp();
        engine_track = audio::sdk::addTrack(0);
        engine_pattern = audio::sdk::addAISingerPattern(engine_track, 0, 4, 0, 4);
        bus->InitLocalProvider();
        ASSERT_TRUE(first.is_running());
        ASSERT_TRUE(second.is_running());
    }
    // Runs after the test body has returned, so the body's locals, such as lock guards and
    // documents, are already gone. The provider threads are waited for before the engine is torn
    // down. Tests that have released the provider themselves come through here a second time.
    void TearDown() override {
        emit bus->SnRelease();
        bus->WaitForProviderThreads();
        EngineTest::TearDown();
    }

    /// Starts the provider with `endpoint` in the settings (none: the built-in one).
    void Start(const QString& endpoint = QString()) {
        // The check is for null, not for empty: the default argument is a null string and leaves
        // the setting untouched, while an empty but non-null string would be written to it.
        if (!endpoint.isNull()) {
            bus->SetSetting(WorkRenderingProvider::kEndpointGroup, WorkRenderingProvider::kEndpointKey, endpoint);
        }
        ASSERT_TRUE(zerlin::test::InitGrpcAndWait(bus));
        provider = qobject_cast<WorkRenderingProvider*>(bus->GetProvider(ModelProvider::kWorkRenderingProvider));
        ASSERT_NE(provider, nullptr);
        state = provider->shared_state();
    }
    /// Sends a request and waits until the provider thread has handled it.
    void Send(const WorkRenderingRequestEvent& request) {
        emit bus->SnReqRenderingByWorkRendering(request);
        QMetaObject::invokeMethod(provider, [] {}, Qt::BlockingQueuedConnection);
    }
    /// Runs on the provider thread, where the handler map lives.
    template <typename F>
    void OnProviderThread(F f) {
        QMetaObject::invokeMethod(provider, f, Qt::BlockingQueuedConnection);
    }
    // Listed and waiting singing fragments, sent to the scheduler.
    void QueueSinging(quint64 first_hash, int count) {
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            for (int i = 0; i < count; ++i) {
                auto f = MakeSungFragment(first_hash + static_cast<quint64>(i), engine_track, engine_pattern);
                state->fragments[f->pattern_id()].append(f);
                state->waiting[kWRSingingTask].append(f);
            }
        }
        // Notified after the lock is released, so a woken thread doesn't run straight into a mutex
        // that is still held.
        state->condition.notify_all();
    }

    // Members are initialised in this order and destroyed in reverse, so the data root is in place
    // before the bus instance is fetched and goes away after the servers.
    zerlin::testing::ScopedDataRoot root;
    ModelProvider* bus = ModelProvider::GetInstance();
    FakeSynthesisServer first{FakeSynthesisServer::Transport::kLoopback};
    FakeSynthesisServer second{FakeSynthesisServer::Transport::kLoopback};
    // Null until Start has fetched it from the bus. The tests that emit SnRelease look at the
    // shared state afterwards, not at this pointer.
    WorkRenderingProvider* provider = nullptr;
    std::shared_ptr<WRSharedState> state;
    int engine_track = -1;
    int64_t engine_pattern = -1;
};

TEST_F(RenderingProviderTest, StartsWithOneStubThreeTimesAndItsStepsAtRestWithoutContactingTheService) {
    // Capturing begins before Start, because the lines checked below are written during start-up.
    LogCapture log;
    Start();   // the built-in endpoint is not reachable from here
    EXPECT_EQ(state->stubs.Size(), 3);
    // The stub must exist before the comparisons mean anything: three null entries would also be
    // equal to one another.
    ASSERT_TRUE(state->stubs.Get(kBase));
    EXPECT_EQ(state->stubs.Get(kBase), state->stubs.Get(kAddition));
    EXPECT_EQ(state->stubs.Get(kBase), state->stubs.Get(kWave));
    EXPECT_EQ(state->pipeline.sort.play_pos(), 0.0);
    EXPECT_FALSE(state->pipeline.statistics.running());
    EXPECT_TRUE(log.Contains(QStringLiteral("[LOG_CAT_RENDERING][zerlin::WorkRenderingProvider::SlThreadInit:")));
    EXPECT_TRUE(log.Contains(QStringLiteral("]1.0 Work合成主线程初始化")));
    EXPECT_TRUE(log.Contains(QStringLiteral("1.1 GRPC初始化，默认Url：") + QString::fromLatin1(kDefaultSynthesisEndpoint)));
}

// The provider renders the work of the document the bus hands it, whether the provider is made
// before or after, and none once the bus takes it away.
TEST_F(RenderingProviderTest, ItRendersTheWorkOfTheDocumentTheBusHandsIt) {
    // The bus is a single instance shared by the tests, and the document below is a local. The
    // earlier document is put back at the end so that the bus isn't left with a pointer to a
    // destroyed one.
    const Document* before = bus->rendering_document();
    Document document;
    const auto work = std::make_shared<Work>();
    (void)document.SetWork(work);
    bus->SetRenderingDocument(&document);
    Start();
    EXPECT_EQ(state->work(), work) << "handed before the provider was made";
    bus->SetRenderingDocument(nullptr);
    EXPECT_EQ(state->work(), nullptr);
    bus->SetRenderingDocument(&document);
    EXPECT_EQ(state->work(), work) << "handed to the running provider";
    bus->SetRenderingDocument(before);
}

TEST_F(RenderingProviderTest, TheGrpcWarmUpKeepsItsChannelUntilTheProviderHoldsItsOwn) {
    StartGrpcWarmUp();
    // The channel is made on a pool thread, so the pools have to run dry before its presence can
    // be checked.
    zerlin::WaitForPools();
    EXPECT_TRUE(GrpcWarmUpHoldsChannel());
    Start();
    EXPECT_TRUE(state->stubs.Get(kBase));
    EXPECT_FALSE(GrpcWarmUpHoldsChannel());
}

TEST(GrpcWarmUpTest, AWarmUpEndedBeforeItsChannelIsMadeKeepsNone) {
    // Whether the end overtakes the pool task is up to the thread scheduling, so the round is
    // repeated to give both orders a chance. The wait comes before the check because a task that
    // runs late could otherwise still store a channel after it.
    for (int round = 0; round < 20; ++round) {
        StartGrpcWarmUp();
        EndGrpcWarmUp();   // before or after the pool has made the channel
        zerlin::WaitForPools();
        EXPECT_FALSE(GrpcWarmUpHoldsChannel()) << "round " << round;
    }
    EndGrpcWarmUp();   // again: nothing to drop
    EXPECT_FALSE(GrpcWarmUpHoldsChannel());
}

TEST_F(RenderingProviderTest, AnUnusableEndpointSettingFallsBackToTheBuiltInOne) {
    LogCapture log;
    Start(QStringLiteral("unix:/tmp/elsewhere"));
    EXPECT_TRUE(log.Contains(QStringLiteral("1.1 GRPC初始化，默认Url：") + QString::fromLatin1(kDefaultSynthesisEndpoint)));
    EXPECT_EQ(state->stubs.Size(), 3);
}

TEST_F(RenderingProviderTest, UnknownTypesGetAnEmptyHandlerEntryAndNoReply) {
    Start(QString::fromStdString(first.address()));
    BusRecorder recorder;
    LogCapture log;
    // The second pass meets the null entry that the first one left behind, and must leave it as it
    // is.
    for (int i = 0; i < 2; ++i) {
        Send(WorkRenderingRequestEvent(7));
        OnProviderThread([&] {
            // A lookup with value() gives null for a missing key as well, so contains() is what
            // proves that the entry was made.
            ASSERT_TRUE(provider->handlers().contains(7));
            EXPECT_EQ(provider->handlers().value(7), nullptr);
        });
    }
    EXPECT_TRUE(log.Contains(QStringLiteral("Request Work Rendering，任务类型：无")));
    // A known type's handler is made once and kept.
    Send(WorkRenderingRequestEvent(WorkRenderingRequestEvent::kChangeServer));
    RenderingHandlerInterface* change = nullptr;
    // Handlers are stored under the numeric request type; a change of server is found under 3.
    OnProviderThread([&] { change = provider->handlers().value(3); });
    ASSERT_NE(change, nullptr);
    Send(WorkRenderingRequestEvent(WorkRenderingRequestEvent::kChangeServer));
    OnProviderThread([&] { EXPECT_EQ(provider->handlers().value(3), change); });
    // Delivers what is still queued for this thread, so that a reply on its way would be recorded
    // before the check for none.
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.replies().empty());
}

// The notice's retry: the provider connects first and says when it has, without a call.
TEST_F(RenderingProviderTest, AConnectRequestRepliesOnceTheServiceIsConnected) {
    Start(QString::fromStdString(first.address()));
    EXPECT_EQ(state->stubs.Channels().size(), 1u) << "one channel under the three stubs";
    BusRecorder recorder;
    Send(WorkRenderingRequestEvent(WorkRenderingRequestEvent::kConnect));
    // Send returns once the handler has run, but the connection may be made later, so the reply is
    // polled for. The count must be exactly one.
    ASSERT_TRUE(WaitUntil([&] {
        const auto types = recorder.reply_types();
        return std::count(types.begin(), types.end(), static_cast<int>(WorkRenderingResponseEvent::kServiceReady)) == 1;
    }));
    EXPECT_TRUE(first.service().Calls().empty());
}

TEST_F(RenderingProviderTest, ChangingOnlyTheWaveEndpointKeepsWorkAndMovesLaterWaveCalls) {
    Start(QString::fromStdString(first.address()));
    const auto base_before = state->stubs.Get(kBase);
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        // An entry to watch: with clearing switched off it has to survive the change of server.
        state->cache.Put(QStringLiteral("1param_meta_data"), std::make_shared<ZW::Singing::MetadataReply>());
    }
    WorkRenderingRequestEvent change(WorkRenderingRequestEvent::kChangeServer);
    change.SetParam(WorkRenderingRequestEvent::kClearCache, false);
    change.SetParam(WorkRenderingRequestEvent::kWaveUrl, QString::fromStdString(second.address()));
    Send(change);

    EXPECT_EQ(state->stubs.Get(kBase), base_before);
    EXPECT_EQ(state->stubs.Get(kAddition), base_before);
    EXPECT_NE(state->stubs.Get(kWave), base_before);
    EXPECT_FALSE(state->interrupted.load());
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        EXPECT_EQ(state->cache.Size(), 1);
    }

    BusRecorder recorder;
    QueueSinging(1, 2);
    ASSERT_TRUE(WaitUntil([&] {
        const auto types = recorder.reply_types();
        // A recorded request ends the wait too, so a failing task shows up at the next check at
        // once instead of after the full timeout.
        return std::count(types.begin(), types.end(), WorkRenderingResponseEvent::kSingingFragmentDone) == 2 ||
               !recorder.requests().empty();
    }));
    EXPECT_TRUE(recorder.requests().empty());
    // Two fragments make two base calls on the first server and two wave calls on the second,
    // which shows that a task picks its stub by the kind of call.
    EXPECT_EQ(first.service().CallCount(Method::kBaseMetadata), 2);
    EXPECT_EQ(first.service().CallCount(Method::kWave), 0);
    EXPECT_EQ(second.service().CallCount(Method::kWave), 2);
}

TEST_F(RenderingProviderTest, AChangeWithoutParametersInterruptsAndReleasesButKeepsTheStubs) {
    Start(QString::fromStdString(first.address()));
    const auto stub = state->stubs.Get(kBase);
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        // Hashes 100 to 105 are six entries, which fill the running list as long as the
        // scheduler's limit is no higher than six. With a higher limit, fragment 7 could start
        // before the change arrives.
        for (quint64 h = 100; h < 106; ++h) {
            state->running[kWRSingingTask].insert(h, MakeSungFragment(h));   // no room: nothing starts
        }
        auto waiting = MakeSungFragment(7);
        state->fragments[waiting->pattern_id()].append(waiting);
        state->waiting[kWRSingingTask].append(waiting);
        state->cache.Put(QStringLiteral("7param_wave"), std::make_shared<ZW::Singing::WaveReply>());
    }
    // No parameter is set, so clearing the cache is the default: it happens unless kClearCache is
    // passed as false, as the other tests do.
    Send(WorkRenderingRequestEvent(WorkRenderingRequestEvent::kChangeServer));
    EXPECT_TRUE(state->interrupted.load());
    // Held to the end of the body, which is before TearDown releases the provider.
    std::lock_guard<std::mutex> lock(state->mutex);
    EXPECT_TRUE(state->waiting[kWRSingingTask].isEmpty());
    EXPECT_TRUE(state->running[kWRSingingTask].isEmpty());
    EXPECT_TRUE(state->fragments.isEmpty());
    EXPECT_EQ(state->cache.Size(), 0);
    EXPECT_EQ(state->stubs.Get(kBase), stub);
    EXPECT_EQ(state->stubs.Get(kWave), stub);
}

TEST_F(RenderingProviderTest, EndpointsThatAreNotHostAndPortAreSkipped) {
    Start(QString::fromStdString(first.address()));
    const auto stub = state->stubs.Get(kBase);
    LogCapture log;
    WorkRenderingRequestEvent change(WorkRenderingRequestEvent::kChangeServer);
    change.SetParam(WorkRenderingRequestEvent::kClearCache, false);
    // Each address is judged separately: the base one has a scheme, the addition one has port 0,
    // and both keep their old stub, while the valid wave address still takes effect.
    change.SetParam(WorkRenderingRequestEvent::kBaseMetaUrl, QStringLiteral("dns:///collector.example:443"));
    change.SetParam(WorkRenderingRequestEvent::kAdditionMetaUrl, QStringLiteral("127.0.0.1:0"));
    change.SetParam(WorkRenderingRequestEvent::kWaveUrl, QString::fromStdString(second.address()));
    Send(change);
    EXPECT_EQ(state->stubs.Get(kBase), stub);
    EXPECT_EQ(state->stubs.Get(kAddition), stub);
    EXPECT_NE(state->stubs.Get(kWave), stub);
    EXPECT_TRUE(log.Contains(QStringLiteral("dns:///collector.example:443")));
}

TEST_F(RenderingProviderTest, DestroyingTheProviderEmptiesTheQueuesAndSetsBothFlags) {
    Start(QString::fromStdString(first.address()));
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        for (quint64 h = 100; h < 106; ++h) {
            state->running[kWRSingingTask].insert(h, MakeSungFragment(h));
        }
        // Placed in the parameter queue while the singing list is full, so the release is seen to
        // empty more than one kind of task.
        state->waiting[kWRParameterTask].append(MakeSungFragment(7));
        state->cache.Put(QStringLiteral("7param_wave"), std::make_shared<ZW::Singing::WaveReply>());
    }
    emit bus->SnRelease();
    bus->WaitForProviderThreads();
    // The test's reference keeps the state alive, as a task still in a call would.
    EXPECT_TRUE(state->interrupted.load());
    EXPECT_TRUE(state->released.load());
    std::lock_guard<std::mutex> lock(state->mutex);
    EXPECT_TRUE(state->waiting[kWRParameterTask].isEmpty());
    EXPECT_TRUE(state->running[kWRSingingTask].isEmpty());
    EXPECT_EQ(state->cache.Size(), 0);
}

// Quitting while the service never answers: the calls in flight are cancelled, nothing waits for
// their deadline, and the cancelled calls are not reported as failures. The service holds every
// call until the test lets it go; the watchdog does so well before the calls' deadline, so calls the
// release failed to cancel are answered, and seen, instead of ending at their deadline.
TEST_F(RenderingProviderTest, QuitWhileTheServiceNeverAnswersCancelsTheCallsInFlight) {
    // If the deadline came before the watchdog's 20 seconds, a call that the release missed would
    // end by itself and could not be told from a cancelled one.
    static_assert(kSynthesisCallDeadline > std::chrono::seconds(20));
    FakeSynthesisService::Script held;
    held.hold = true;
    for (Method method : {Method::kBaseMetadata, Method::kAdditionMetadata, Method::kWave}) {
        first.service().SetScript(method, held);
    }
    Start(QString::fromStdString(first.address()));
    BusRecorder recorder;
    QueueSinging(1, 8);
    // The calls must have reached the service before the release, or there would be nothing in
    // flight to cancel. Eight fragments are queued, but no more than the running limit may start.
    ASSERT_TRUE(first.service().WaitForCalls(Method::kBaseMetadata, WorkRenderingScheduler::kRunningLimit,
                                             std::chrono::seconds(60)));
    {
        const HeldCallsWatchdog watchdog(first.service(), std::chrono::seconds(20));
        emit bus->SnRelease();
        bus->WaitForProviderThreads();
        // The tasks may outlive the provider: what matters is how their calls end.
        ASSERT_TRUE(first.service().WaitForEnded(Method::kBaseMetadata, WorkRenderingScheduler::kRunningLimit,
                                                 std::chrono::seconds(60)));
    }
    EXPECT_TRUE(state->calls.IsCancelled());
    EXPECT_EQ(first.service().ReleasedCount(Method::kBaseMetadata), 0) << "a call ran on after the release";
    EXPECT_EQ(first.service().CancelledCount(Method::kBaseMetadata), WorkRenderingScheduler::kRunningLimit);
    // After a cancelled base call the task must stop rather than go on to its next call.
    EXPECT_EQ(first.service().CallCount(Method::kAdditionMetadata), 0);
    for (const auto& request : recorder.requests()) {
        EXPECT_NE(request.type(), WorkRenderingRequestEvent::kInterrupt) << "a cancelled call was reported";
    }
}

// Server changes on the provider thread while singing tasks read the stub map and the request id
// on pool threads (run under ThreadSanitizer).
TEST_F(RenderingProviderTest, ChangingServersWhileTasksRun) {
    Start(QString::fromStdString(first.address()));
    BusRecorder recorder;
    QueueSinging(1, 24);
    for (int i = 0; i < 20; ++i) {
        // Even rounds move all three stubs to the second server and odd ones back to the first, so
        // the last round, 19, ends on the first.
        const std::string& target = (i % 2 == 0 ? second : first).address();
        WorkRenderingRequestEvent change(WorkRenderingRequestEvent::kChangeServer);
        // Clearing would drop the queued fragments, and the total of 24 wave calls below could not
        // be reached.
        change.SetParam(WorkRenderingRequestEvent::kClearCache, false);
        change.SetParam(WorkRenderingRequestEvent::kBaseMetaUrl, QString::fromStdString(target));
        change.SetParam(WorkRenderingRequestEvent::kAdditionMetaUrl, QString::fromStdString(target));
        change.SetParam(WorkRenderingRequestEvent::kWaveUrl, QString::fromStdString(target));
        // Emitted without Send, so that the test doesn't wait for the handler and the changes
        // overlap with the running tasks.
        emit bus->SnReqRenderingByWorkRendering(change);
        state->request_id.Set(QString::number(i));
        QThread::msleep(5);
    }
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> lock(state->mutex);
        return state->waiting[kWRSingingTask].isEmpty() && state->running[kWRSingingTask].isEmpty();
    }));
    // Which server gets a wave call depends on the moment, so just the sum is fixed: one call for
    // each of the 24 fragments.
    const int waves = first.service().CallCount(Method::kWave) + second.service().CallCount(Method::kWave);
    EXPECT_EQ(waves, 24);
    for (const auto& request : recorder.requests()) {
        // The recorder also sees the change requests emitted above, so those are the one type
        // allowed here.
        EXPECT_EQ(request.type(), WorkRenderingRequestEvent::kChangeServer) << "a task reported a failure";
    }
}

TEST(SynthesisEndpoint, OnlyHostAndPortAreAccepted) {
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1:5020", true},
        {"synthesis.pellora.example:5020", true},
        {"localhost:1", true},
        {"[::1]:65535", true},
        {"127.0.0.1:0", false},
        {"127.0.0.1:65536", false},
        {"127.0.0.1", false},
        {":5020", false},
        {"host:50x", false},
        {"dns:///host:5020", false},
        {"unix:/tmp/socket", false},
        {"user@host:5020", false},
        {"host/path:5020", false},
        {"-host:5020", false},
        {"[not-v6]:5020", false},
        {"host:5020\n", false},
        {"host :5020", false},
        {"host.:5020", false},
        {"a..b:5020", false},
        {"host-:5020", false},
        {"xn--bcher-kva.example:443", true},
        {"h\xe9te:5020", false},
        {"", false},
    };
    for (const auto& [endpoint, ok] : cases) {
        // Decoding as Latin-1 turns the byte E9 into a single non-ASCII letter, which makes that
        // case a test of the allowed characters.
        EXPECT_EQ(IsSynthesisEndpoint(QString::fromLatin1(endpoint)), ok) << endpoint;
    }
    // A label holds at most 63 characters, a host name at most 253.
    const QString label63(63, u'a');
    EXPECT_TRUE(IsSynthesisEndpoint(label63 + QStringLiteral(".example:5020")));
    // One more letter makes the first label 64 long, one over the limit.
    EXPECT_FALSE(IsSynthesisEndpoint(label63 + QStringLiteral("a.example:5020")));
    // Four labels of 63 and three dots make 255 characters, and cutting to 253 leaves 61 in the
    // last label. The extra letter below brings the name to 254 but that label only to 62, so the
    // total length is the sole reason for refusal.
    const QString host253 = QStringList(4, label63).join(u'.').left(253);
    EXPECT_TRUE(IsSynthesisEndpoint(host253 + QStringLiteral(":5020")));
    EXPECT_FALSE(IsSynthesisEndpoint(host253 + QStringLiteral("a:5020")));
}

}  // namespace
