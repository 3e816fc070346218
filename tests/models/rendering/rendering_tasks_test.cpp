// Singing and parameter tasks against the service fake on loopback, with the engine offline.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <thread>

#include "audio/support/engine_fixture.h"
#include "fakes/fake_synthesis_service.h"
#include "models/rendering/rendering_error_codes.h"
#include "models/rendering/wr_parameter_task.h"
#include "models/rendering/wr_singing_task.h"
#include "models/rendering/wr_stub_map.h"
#include "rendering_test_support.h"

namespace {

using namespace zerlin;
using zerlin::test::BusRecorder;
using zerlin::test::MakeSungFragment;
using Method = FakeSynthesisService::Method;
using Reply = WorkRenderingResponseEvent;

// Each test puts fragments into the shared state, runs tasks directly on it through run(), and
// then compares the replies and requests recorded by the bus with the calls counted by the fake
// service.
class RenderingTaskTest : public audio::test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ModelProvider::GetInstance();
        // A fatal failure here makes gtest skip the test body, so no task runs against a server
        // that did not start.
        ASSERT_TRUE(server.is_running());
        track = audio::sdk::addTrack(0);
        pattern = audio::sdk::addAISingerPattern(track, 0, 4, 0, 4);
        // One stub serves all three keys, so metadata and wave calls alike reach the same fake
        // service and are counted together there.
        auto stub = std::make_shared<ZW::Singing::ZeriradizuSinging::Stub>(
            grpc::CreateChannel(server.address(), grpc::InsecureChannelCredentials()));
        for (const WRStubKey key : {WRStubKey::kBaseMetadata, WRStubKey::kAdditionMetadata, WRStubKey::kWave}) {
            state->stubs.Set(key, stub);
        }
        // Any fixed value will do, but the first test expects exactly this string back as the
        // trace-id of every call.
        state->request_id.Set(QStringLiteral("6f1c2b0e-0d55-4a5e-9a57-2d3c1c9f0a11"));
    }

    // Listed under its pattern and running, as the scheduler leaves a fragment it started.
    WRFragmentPtr Started(int type, quint64 hash) {
        auto f = MakeSungFragment(hash, track, pattern);
        std::lock_guard<std::mutex> lock(state->mutex);
        // Both entries are needed before the task runs: delivery applies nothing to a fragment
        // that is not listed under its pattern or not in the running set of its type.
        state->fragments[f->pattern_id()].append(f);
        state->running[type].insert(hash, f);
        return f;
    }

    // Members are destroyed in reverse order, so the fixture lets go of the state, with its stubs
    // and its callback into reported_ms, before the vector and the server go.
    FakeSynthesisServer server{FakeSynthesisServer::Transport::kLoopback};
    std::vector<int64_t> reported_ms;
    std::shared_ptr<WRSharedState> state = std::make_shared<WRSharedState>(
        [this](int32_t, const QString&, int64_t ms) { reported_ms.push_back(ms); });
    // Points into the object held by state, so it is valid only while that object lives; no test
    // replaces it.
    WRStatisticsStep* statistics = &state->pipeline.statistics;
    BusRecorder bus;
    int track = -1;
    int64_t pattern = -1;
};

TEST_F(RenderingTaskTest, TheLastOfThreeSingingFragmentsSendsReplySixAfterItsFour) {
    statistics->Start();
    const auto a = Started(kWRSingingTask, 1);
    const auto b = Started(kWRSingingTask, 2);
    const auto c = Started(kWRSingingTask, 3);
    // The tasks run one after another on this thread. After a and b the running set still holds c,
    // so only the third delivery leaves nothing to do and adds the idle reply.
    for (const auto& f : {a, b, c}) {
        WRSingingTask(state, f).run();
    }
    EXPECT_EQ(bus.reply_types(), (std::vector<int>{Reply::kSingingFragmentDone, Reply::kSingingFragmentDone,
                                                    Reply::kSingingFragmentDone, Reply::kSingingIdle}));
    const auto replies = bus.replies();
    EXPECT_EQ(replies[2].fragment(), 3u);
    EXPECT_EQ(replies[3].pattern_id().engine_pattern_id(), pattern);
    EXPECT_TRUE(bus.requests().empty());
    for (const auto& f : {a, b, c}) {
        EXPECT_TRUE(f->has_audio());
        EXPECT_GE(f->audio_id(), 0);
    }
    // Three fragments with different hash ids leave three entries each (metadata, addition
    // metadata and wave): 3 x 3 = 9.
    EXPECT_EQ(state->cache.Size(), 9);
    // The measurement started by the request ends with the last delivery.
    EXPECT_EQ(reported_ms.size(), 1u);
    EXPECT_FALSE(statistics->running());

    // Every call carried the request id current when it started.
    for (const auto& call : server.service().Calls()) {
        // The ASSERT keeps the dereference below from touching end() when a call carries no
        // trace-id.
        const auto trace = call.metadata.find("trace-id");
        ASSERT_NE(trace, call.metadata.end());
        EXPECT_EQ(trace->second, "6f1c2b0e-0d55-4a5e-9a57-2d3c1c9f0a11");
    }
    EXPECT_EQ(server.service().CallCount(Method::kWave), 3);
}

// Holds every task of a round once its delivery is decided, until all of them have decided; then
// lets them send their replies one by one, the last to decide first: the one whose delivery
// emptied the queues, and so found the round idle, sends before the others.
class DeliveryGate {
public:
    // The count must equal the number of tasks that will arrive and finish; with fewer, the
    // waiting tasks go on only when their time runs out.
    explicit DeliveryGate(int tasks) : tasks_(tasks) {}
    // After the delivery, before the replies.
    void Arrive() {
        std::unique_lock<std::mutex> lock(mutex_);
        // The place fixes the order of leaving. With three tasks, place 2 waits for finished_ == 0
        // and goes at once, place 1 waits for 1, and place 0 waits for 2.
        const int place = arrived_++;
        changed_.notify_all();
        // The wait gives up the mutex, so the others can still arrive. After 20 seconds the task
        // goes on whatever the counters say: a task that never arrives costs a failed expectation
        // instead of a hang.
        changed_.wait_for(lock, std::chrono::seconds(20),
                          [&] { return arrived_ == tasks_ && finished_ == tasks_ - 1 - place; });
    }
    // After the task has sent its replies.
    void Finish() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++finished_;
        // Every waiter waits for a different value of finished_, so all must be woken; waking just
        // one could pick a task whose turn has not come, and the right one would sleep on.
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const int tasks_;
    int arrived_ = 0;
    int finished_ = 0;
};

// Works for both task types because each offers OnDelivered between its delivery and its replies.
// The gate is borrowed and must outlive the run; the test joins its workers before the gate leaves
// scope.
template <typename Task>
class GatedTask : public Task {
public:
    GatedTask(std::shared_ptr<WRSharedState> state, WRFragmentPtr fragment, DeliveryGate* gate)
        : Task(std::move(state), std::move(fragment)), gate_(gate) {}
    void run() override {
        Task::run();
        // Must follow Task::run(): counted any earlier, the next task would be let go while this
        // one still had replies to send.
        gate_->Finish();
    }

protected:
    // Blocks the worker inside the task, so the hook must be reached without holding a lock the
    // other tasks need for their own delivery; otherwise they could not arrive until the wait
    // timed out.
    void OnDelivered() override { gate_->Arrive(); }

private:
    DeliveryGate* gate_;
};

TEST_F(RenderingTaskTest, TasksThatDeliverTogetherSendIdleOnlyAfterEveryDone) {
    struct Case {
        int type;
        int done;
        int idle;
        // The two task classes are different template instances, so each row wraps its own in a
        // common signature and the loop below stays the same for both.
        std::function<void(std::shared_ptr<WRSharedState>, WRFragmentPtr, DeliveryGate*)> run;
    };
    const Case cases[] = {
        {kWRSingingTask, Reply::kSingingFragmentDone, Reply::kSingingIdle,
         [](auto state, auto f, auto* gate) { GatedTask<WRSingingTask>(state, f, gate).run(); }},
        {kWRParameterTask, Reply::kParameterFragmentDone, Reply::kParameterIdle,
         [](auto state, auto f, auto* gate) { GatedTask<WRParameterTask>(state, f, gate).run(); }},
    };
    constexpr int kRounds = 30;
    constexpr int kTasks = 3;
    // Counts on through both types and all rounds: 2 x 30 x 3 = 180 fragments get the hash ids
    // 1001 to 1180, so none collides with an earlier one in the running set.
    quint64 hash = 1000;
    for (const Case& c : cases) {
        for (int round = 0; round < kRounds; ++round) {
            BusRecorder recorder;
            DeliveryGate gate(kTasks);
            std::vector<WRFragmentPtr> fragments;
            // All fragments are running before the first worker starts. Were they added one by one
            // beside the workers, an early task could empty the set and rightly send idle in the
            // middle of the round.
            for (int i = 0; i < kTasks; ++i) {
                fragments.push_back(Started(c.type, ++hash));
            }
            std::vector<std::thread> workers;
            for (const auto& f : fragments) {
                workers.emplace_back([&, f] { c.run(state, f, &gate); });
            }
            // Joined before the assertions: a fatal one returns from the test, and destroying a
            // thread that is still joinable terminates the process.
            for (auto& worker : workers) {
                worker.join();
            }
            // Three done replies and then one idle, although the gate lets the task that emptied
            // the queue leave first. Sending idle straight after its own done would put it second.
            std::vector<int> expected(kTasks, c.done);
            expected.push_back(c.idle);
            ASSERT_EQ(recorder.reply_types(), expected) << "task type " << c.type << ", round " << round;
            ASSERT_TRUE(recorder.requests().empty());
        }
    }
}

TEST_F(RenderingTaskTest, AParameterTaskNeverCallsForTheWave) {
    const auto f = Started(kWRParameterTask, 5);
    WRParameterTask(state, f).run();
    EXPECT_EQ(server.service().CallCount(Method::kBaseMetadata), 1);
    EXPECT_EQ(server.service().CallCount(Method::kAdditionMetadata), 1);
    EXPECT_EQ(server.service().CallCount(Method::kWave), 0);
    EXPECT_EQ(bus.reply_types(), (std::vector<int>{Reply::kParameterFragmentDone, Reply::kParameterIdle}));
    EXPECT_TRUE(f->has_addition_metadata());
    EXPECT_FALSE(f->has_audio());
    EXPECT_EQ(state->cache.Size(), 2);
}

TEST_F(RenderingTaskTest, ARapFragmentTakesItsMetadataFromTheBaseEndpoint) {
    const auto f = Started(kWRParameterTask, 6);
    // Set before the run, since it decides which metadata call is made. The rap answer takes the
    // place of the base metadata and is cached under the same param_meta_data key.
    f->set_is_rap(true);
    WRParameterTask(state, f).run();
    EXPECT_EQ(server.service().CallCount(Method::kRapMetadata), 1);
    EXPECT_EQ(server.service().CallCount(Method::kBaseMetadata), 0);
    EXPECT_TRUE(f->rap_metadata_reply());
    EXPECT_TRUE(state->cache.Get(QStringLiteral("6param_meta_data")));
}

TEST_F(RenderingTaskTest, AFailedCallBecomesOneInterruptRequestAndNoReply) {
    struct Case {
        Method method;
        grpc::StatusCode status;
        int error_code;
    };
    // Only the first case ends before the addition call; the other three get that far, which gives
    // the 3 addition calls counted at the end.
    const Case cases[] = {
        {Method::kBaseMetadata, grpc::StatusCode::UNAUTHENTICATED, kRenderErrorBaseCall},
        {Method::kAdditionMetadata, grpc::StatusCode::UNAUTHENTICATED, kRenderErrorAdditionCall},
        {Method::kWave, grpc::StatusCode::RESOURCE_EXHAUSTED, kRenderErrorWaveCall},
        {Method::kWave, grpc::StatusCode::INTERNAL, kRenderErrorWaveCall},
    };
    quint64 hash = 40;
    for (const Case& c : cases) {
        BusRecorder recorder;
        // The script holds for one call only, so the next case again gets good answers up to the
        // call it makes fail itself.
        server.service().ScriptNext(c.method, {c.status, "refused", std::chrono::milliseconds(0), {}});
        const auto f = Started(kWRSingingTask, ++hash);
        WRSingingTask(state, f).run();
        EXPECT_TRUE(recorder.replies().empty());
        const auto requests = recorder.requests();
        ASSERT_EQ(requests.size(), 1u);
        const auto& params = requests[0].params();
        EXPECT_EQ(requests[0].type(), WorkRenderingRequestEvent::kInterrupt);
        EXPECT_EQ(params.value(WorkRenderingRequestEvent::kErrorCode).toInt(), c.error_code);
        EXPECT_EQ(params.value(WorkRenderingRequestEvent::kGrpcCode).toInt(), static_cast<int>(c.status));
        EXPECT_EQ(params.value(WorkRenderingRequestEvent::kTargetFragment).value<FragmentFeature>().hash_id(), hash);
        // Holds for the wave failures too: their metadata calls succeeded, but it is delivery that
        // marks metadata as present, and a failed task never delivers.
        EXPECT_FALSE(f->has_base_metadata());
        // The service answered: no outage.
        EXPECT_FALSE(params.contains(WorkRenderingRequestEvent::kConnectionLost)) << static_cast<int>(c.status);
    }
    // The failed base call stopped its task before the addition step.
    EXPECT_EQ(server.service().CallCount(Method::kAdditionMetadata), 3);
    EXPECT_FALSE(state->connectivity.IsWatching());
}

// The service goes away in the middle of a call: the call is cut, not refused. Whatever status
// gRPC makes of it (a reset stream, a stopped server), the report says the connection was lost and
// the channel is watched from then.
TEST_F(RenderingTaskTest, ACallCutByTheServiceGoingAwayIsReportedAsALostConnection) {
    const auto channel = grpc::CreateChannel(server.address(), grpc::InsecureChannelCredentials());
    const auto stub = std::make_shared<ZW::Singing::ZeriradizuSinging::Stub>(channel);
    for (const WRStubKey key : {WRStubKey::kBaseMetadata, WRStubKey::kAdditionMetadata, WRStubKey::kWave}) {
        // The channel goes in beside the stub here, unlike in SetUp, because this test expects a
        // lost connection to start a watch on it.
        state->stubs.Set(key, stub, channel);
    }
    // The report of the task run on fragment `hash` while `cut` ends its wave call.
    const auto report = [&](quint64 hash, const std::function<void()>& cut) {
        const auto f = Started(kWRSingingTask, hash);
        // The fixture's bus keeps the requests of earlier reports, so the new one is recognised by
        // the count growing by one and is read from the back.
        const size_t before = bus.requests().size();
        // The task blocks in its wave call until the cut, so it needs a thread of its own while
        // cut runs on this one.
        std::thread worker([&] { WRSingingTask(state, f).run(); });
        cut();
        worker.join();
        const auto requests = bus.requests();
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a lambda
        // returning the parameters does not allow.
        EXPECT_EQ(requests.size(), before + 1);
        return requests.back().params();
    };
    const auto expect_lost = [](const WRParams& params) {
        EXPECT_EQ(params.value(WorkRenderingRequestEvent::kErrorCode).toInt(), kRenderErrorWaveCall);
        EXPECT_TRUE(params.value(WorkRenderingRequestEvent::kConnectionLost).toBool())
            << "status " << params.value(WorkRenderingRequestEvent::kGrpcCode).toInt() << ": "
            << params.value(WorkRenderingRequestEvent::kSysErrorInfo).toString().toStdString();
    };

    // Its stream reset under it: CANCELLED, which we did not ask for.
    server.service().ScriptNext(Method::kWave, {grpc::StatusCode::OK, "", std::chrono::milliseconds(0), {}, true});
    // Nothing to do from outside: the scripted answer resets the stream by itself.
    const WRParams reset = report(70, [] {});
    EXPECT_EQ(reset.value(WorkRenderingRequestEvent::kGrpcCode).toInt(), static_cast<int>(grpc::StatusCode::CANCELLED));
    expect_lost(reset);
    EXPECT_TRUE(state->connectivity.IsWatching());

    // The service stopping while it holds the call.
    server.service().ScriptNext(Method::kWave, {grpc::StatusCode::OK, "", std::chrono::seconds(60), {}});
    const WRParams stopped = report(71, [&] {
        // The count includes the reset call of fragment 70, so the second wave call is this one.
        // Stopping the server before it arrived would test a refused call instead of a cut one.
        ASSERT_TRUE(server.service().WaitForCalls(Method::kWave, 2, std::chrono::seconds(20)));
        server.Shutdown();
    });
    EXPECT_NE(stopped.value(WorkRenderingRequestEvent::kGrpcCode).toInt(), 0);
    expect_lost(stopped);
    EXPECT_TRUE(bus.replies().empty());
    state->connectivity.Stop();
}

TEST_F(RenderingTaskTest, AudioTheEngineRefusesIsReportedAsCodeEleven) {
    // Built by hand because Started always uses the fixture's own track, and the engine has no
    // track 999. All calls succeed and only the handing over of the audio fails, so the report
    // carries no gRPC code.
    auto f = MakeSungFragment(50, /*engine_track=*/999, pattern);
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->fragments[f->pattern_id()].append(f);
        state->running[kWRSingingTask].insert(50, f);
    }
    WRSingingTask(state, f).run();
    EXPECT_TRUE(bus.replies().empty());
    const auto requests = bus.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].params().value(WorkRenderingRequestEvent::kErrorCode).toInt(), kRenderErrorAudioRejected);
    EXPECT_FALSE(requests[0].params().contains(WorkRenderingRequestEvent::kGrpcCode));
    EXPECT_FALSE(f->has_audio());
    EXPECT_FALSE(state->cache.Get(QStringLiteral("50param_wave")));
}

TEST_F(RenderingTaskTest, AnInterruptDuringTheMetadataCallEndsTheTaskAfterIt) {
    // The call is answered only once the interrupt is set, however late the test gets to it.
    std::promise<void> interrupted;
    server.service().ScriptNext(Method::kBaseMetadata,
                                FakeSynthesisService::Editing([set = interrupted.get_future().share()](auto&) {
                                    set.wait();
                                    return true;
                                }));
    const auto f = Started(kWRSingingTask, 60);
    std::thread worker([&] { WRSingingTask(state, f).run(); });
    // The result is kept and asserted only after the join. Leaving here would skip set_value() and
    // abandon a running thread.
    const bool called = server.service().WaitForCalls(Method::kBaseMetadata, 1, std::chrono::seconds(20));
    // The flag must be set before the promise: the answer releases the task, which then has to
    // find the interrupt already there.
    state->interrupted.store(true);
    interrupted.set_value();
    worker.join();
    ASSERT_TRUE(called);
    // The task stops between two calls and stays silent: an interrupt yields neither a done reply
    // nor a failure request.
    EXPECT_EQ(server.service().CallCount(Method::kAdditionMetadata), 0);
    EXPECT_TRUE(bus.replies().empty());
    EXPECT_TRUE(bus.requests().empty());
}

}  // namespace
