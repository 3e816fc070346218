// The scheduler loop with recorded tasks, and its release with a real task held in a remote call.
#include <gtest/gtest.h>


#include <thread>

#include "fakes/fake_synthesis_service.h"
#include "models/rendering/steps/grpc_call_context.h"
#include "models/rendering/work_rendering_scheduler.h"
#include "models/rendering/wr_stub_map.h"
#include "rendering_test_support.h"

namespace {

using namespace zerlin;
using zerlin::test::MakeSungFragment;
using zerlin::test::WaitUntil;

// Records which fragments the loop starts, in order, instead of running tasks.
class RecordingScheduler final : public WorkRenderingScheduler {
public:
    explicit RecordingScheduler(std::shared_ptr<WRSharedState> state) : WorkRenderingScheduler(std::move(state), nullptr) {}

    std::vector<std::pair<int, quint64>> started() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return started_;
    }
    size_t started_count() const { return started().size(); }

protected:
    QRunnable* CreateTask(int task_type, const WRFragmentPtr& fragment) override {
        std::lock_guard<std::mutex> lock(mutex_);
        started_.emplace_back(task_type, fragment->hash_id());
        return nullptr;   // the fragment stays running, as with a task blocked in its calls
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<int, quint64>> started_;
};

class SchedulerTest : public ::testing::Test {
protected:
    void TearDown() override {
        scheduler.reset();   // sets the release flag, wakes the loop and waits for it
    }

    void Queue(int type, int count) {
        std::lock_guard<std::mutex> lock(state->mutex);
        for (int i = 0; i < count; ++i) {
            state->waiting[type].append(MakeSungFragment(next_hash_++));
        }
    }
    void StartLoop() {
        scheduler->start();
        state->condition.notify_all();
    }
    // What a task's delivery does: the fragment leaves the running set and the loop is woken.
    void DeliverOne() {
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            for (WRRunningSet& set : state->running) {
                if (!set.isEmpty()) {
                    set.erase(set.begin());
                    break;
                }
            }
        }
        state->condition.notify_all();
    }
    // Nothing more starts within a short while (the loop has gone back to waiting).
    bool StaysAt(size_t count) {
        QThread::msleep(150);
        return scheduler->started_count() == count;
    }

    std::shared_ptr<WRSharedState> state = std::make_shared<WRSharedState>();
    std::unique_ptr<RecordingScheduler> scheduler = std::make_unique<RecordingScheduler>(state);
    quint64 next_hash_ = 1;
};

TEST_F(SchedulerTest, StartsSixAtOnceThenOnePerDelivery) {
    Queue(kWRSingingTask, 8);
    StartLoop();
    ASSERT_TRUE(WaitUntil([&] { return scheduler->started_count() == 6; }));
    EXPECT_TRUE(StaysAt(6));
    DeliverOne();
    ASSERT_TRUE(WaitUntil([&] { return scheduler->started_count() == 7; }));
    EXPECT_TRUE(StaysAt(7));
    DeliverOne();
    ASSERT_TRUE(WaitUntil([&] { return scheduler->started_count() == 8; }));
    // Queue order is start order.
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(scheduler->started()[i].second, i + 1);
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    EXPECT_TRUE(state->waiting[kWRSingingTask].isEmpty());
    EXPECT_EQ(state->running[kWRSingingTask].size(), 6);
}

TEST_F(SchedulerTest, FairTypeAlternatesAndFavoursTheLongerQueue) {
    struct Case {
        int singing;
        int parameters;
        std::vector<int> expected_types;
    };
    const Case cases[] = {
        {3, 3, {0, 1, 0, 1, 0, 1}},
        {1, 4, {1, 1, 1, 0, 1}},   // the longer queue first; on a tie the lower type
    };
    for (const Case& c : cases) {
        state = std::make_shared<WRSharedState>();
        scheduler = std::make_unique<RecordingScheduler>(state);
        Queue(kWRSingingTask, c.singing);
        Queue(kWRParameterTask, c.parameters);
        StartLoop();
        ASSERT_TRUE(WaitUntil([&] { return scheduler->started_count() == c.expected_types.size(); }));
        std::vector<int> types;
        for (const auto& [type, hash] : scheduler->started()) {
            types.push_back(type);
        }
        EXPECT_EQ(types, c.expected_types) << c.singing << " + " << c.parameters;
    }
}

TEST_F(SchedulerTest, WakeUpsWithNothingToStartOrNoRoomStartNothing) {
    StartLoop();
    state->condition.notify_all();   // empty queues
    EXPECT_TRUE(StaysAt(0));
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        for (quint64 h = 100; h < 106; ++h) {
            state->running[kWRParameterTask].insert(h, MakeSungFragment(h));
        }
    }
    Queue(kWRSingingTask, 1);
    state->condition.notify_all();   // six running already
    EXPECT_TRUE(StaysAt(0));
}

TEST_F(SchedulerTest, ReleaseEndsTheLoopEvenWithFragmentsQueued) {
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        for (quint64 h = 100; h < 106; ++h) {
            state->running[kWRSingingTask].insert(h, MakeSungFragment(h));
        }
    }
    Queue(kWRSingingTask, 3);
    StartLoop();
    EXPECT_TRUE(StaysAt(0));
    state->released.store(true);
    DeliverOne();   // frees a place and wakes the loop
    EXPECT_TRUE(scheduler->wait(5000));
    EXPECT_EQ(scheduler->started_count(), 0u);
}

// A singing task blocked in its base call: the release cancels the call instead of waiting for it,
// and the task starts no further call. The service holds the call until the test lets it go; the
// watchdog does so well before the call's deadline, so a call the release failed to cancel is
// answered, and seen, instead of ending at its deadline.
TEST(SchedulerRelease, CancelsAHeldCallInsteadOfWaitingForIt) {
    static_assert(kSynthesisCallDeadline > std::chrono::seconds(20));
    ModelProvider::GetInstance();   // the task reports its cancelled call on the bus
    FakeSynthesisServer server(FakeSynthesisServer::Transport::kLoopback);
    ASSERT_TRUE(server.is_running());
    FakeSynthesisService::Script held;
    held.hold = true;
    server.service().SetScript(FakeSynthesisService::Method::kBaseMetadata, held);
    auto state = std::make_shared<WRSharedState>();
    auto stub = std::make_shared<ZW::Singing::ZeriradizuSinging::Stub>(
        grpc::CreateChannel(server.address(), grpc::InsecureChannelCredentials()));
    state->stubs.Set(WRStubKey::kBaseMetadata, stub);
    state->stubs.Set(WRStubKey::kAdditionMetadata, stub);
    auto scheduler = std::make_unique<WorkRenderingScheduler>(state, nullptr);
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->waiting[kWRSingingTask].append(MakeSungFragment(1));
    }
    scheduler->start();
    state->condition.notify_all();
    ASSERT_TRUE(server.service().WaitForCalls(FakeSynthesisService::Method::kBaseMetadata, 1, std::chrono::seconds(60)));

    {
        const HeldCallsWatchdog watchdog(server.service(), std::chrono::seconds(20));
        scheduler->SlRelease();
        EXPECT_EQ(scheduler->pool()->activeThreadCount(), 0) << "the release returned before its task";
        ASSERT_TRUE(server.service().WaitForEnded(FakeSynthesisService::Method::kBaseMetadata, 1,
                                                  std::chrono::seconds(60)));
    }
    EXPECT_TRUE(state->calls.IsCancelled());
    EXPECT_EQ(server.service().ReleasedCount(FakeSynthesisService::Method::kBaseMetadata), 0)
        << "the call ran on after the release";
    EXPECT_EQ(server.service().CancelledCount(FakeSynthesisService::Method::kBaseMetadata), 1);

    state->released.store(true);
    scheduler.reset();
    EXPECT_EQ(server.service().CallCount(FakeSynthesisService::Method::kAdditionMetadata), 0);
}

}  // namespace
