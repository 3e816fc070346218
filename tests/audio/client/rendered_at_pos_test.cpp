// Whether the play head stands on rendered singing, end to end: the transport and the bridge
// over the rendering provider, which talks to the service fake on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <mutex>

#include "ai/engine/score_test_support.h"
#include "audio/audio_bridge.h"
#include "audio/audio_control.h"
#include "audio/sdk/engine_hooks.h"
#include "audio/support/engine_fixture.h"
#include "center/user_work_center.h"
#include "fakes/fake_synthesis_service.h"
#include "models/models_test_env.h"
#include "models/rendering/rendering_test_support.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin::test {
namespace {

using Method = FakeSynthesisService::Method;
using Reply = WorkRenderingResponseEvent;

const QString kSinger = QStringLiteral("transport-singer");

/// Holds the service's wave answers until let go, at the latest when it goes.
class HeldWaves {
public:
    explicit HeldWaves(FakeSynthesisService& service) {
        FakeSynthesisService::Script held;
        held.edit = [gate = gate_](google::protobuf::Message&) {
            gate->wait();
            return true;
        };
        service.SetScript(Method::kWave, held);
    }
    ~HeldWaves() { LetGo(); }
    HeldWaves(const HeldWaves&) = delete;
    HeldWaves& operator=(const HeldWaves&) = delete;
    void LetGo() {
        std::call_once(let_go_, [this] { gate_->count_down(); });
    }

private:
    // Shared with the answering thread, which may still be leaving wait() when this goes.
    std::shared_ptr<std::latch> gate_ = std::make_shared<std::latch>(1);
    std::once_flag let_go_;
};

class RenderedAtPosTest : public audio::test::EngineTest {
protected:
    static void SetUpTestSuite() { LoadPhoneTables(); }

    void SetUp() override {
        EngineTest::SetUp();
        Prepare(512);
        ASSERT_TRUE(server.is_running());
        ASSERT_TRUE(StartRenderingAgainst(server.address(), kSinger, QStringLiteral("歌手乙")));
    }
    void TearDown() override {
        emit bus->SnRelease();
        bus->WaitForProviderThreads();
        UserWorkCenter::GetInstance()->SetCurrentWork(-1, nullptr);
        Singleton<AudioBridge>::DestroyInstance();
        Singleton<AudioControl>::DestroyInstance();
        EngineTest::TearDown();
    }

    zerlin::testing::ScopedDataRoot root;
    ModelProvider* bus = ModelProvider::GetInstance();
    FakeSynthesisServer server{FakeSynthesisServer::Transport::kLoopback};
};

TEST_F(RenderedAtPosTest, ThePlayHeadWaitsForItsFragmentUnlessTheHostPlays) {
    // One pattern of three close notes from 0.5 s: one fragment.
    auto work = MakeMillisecondWork();
    work->set_duration(10000);
    auto track = std::make_shared<SingTrack>(QStringLiteral("#336699"), kSinger);
    work->AddTrack(track);
    auto pattern = std::make_shared<SingPattern>(0, 5000);
    track->AddPattern(pattern);
    for (int n = 0; n < 3; ++n) {
        AddNote(*pattern, 0.5 + n * 0.5, 0.5, QStringLiteral("a"), 60 + n);
    }
    UserWorkCenter::GetInstance()->SetCurrentWork(1, work);
    AnnounceOpenedWork();
    AudioBridge::GetInstance()->AddTrack(track, true);
    ASSERT_GE(pattern->pattern_id().engine_pattern_id(), 0);
    // The audio is held back until the play head has been looked at.
    HeldWaves held(server.service());

    // Marked as the top bar does on each delivered fragment.
    std::atomic<int> delivered{0};
    QObject top_bar;
    QObject::connect(bus, &ModelProvider::SnRepRenderingByWorkRendering, &top_bar,
                     [&](const WorkRenderingResponseEvent& reply) {
                         if (reply.type() != Reply::kSingingFragmentDone) {
                             return;
                         }
                         const auto done = std::dynamic_pointer_cast<SingPattern>(work->FindPattern(reply.pattern_id()));
                         ASSERT_NE(done, nullptr);
                         done->MarkSegmentReady(static_cast<qint64>(reply.fragment()));
                         delivered.fetch_add(1);
                     });

    auto* control = AudioControl::GetInstance();
    control->Seek(0.75, false);  // inside the first note
    ASSERT_DOUBLE_EQ(control->GetPos(), 0.75);
    control->Play();
    ASSERT_TRUE(WaitUntil([&] { return !pattern->segments().isEmpty(); }));
    EXPECT_EQ(delivered.load(), 0);
    EXPECT_FALSE(control->IsRenderedAtPos());

    // A host that plays decides on its own: rendered at once.
    audio::HookDawConnection(true);
    audio::HookDawPlay();
    EXPECT_TRUE(control->IsRenderedAtPos());
    audio::HookDawStop();
    EXPECT_FALSE(control->IsRenderedAtPos());
    audio::HookDawConnection(false);
    EXPECT_EQ(delivered.load(), 0);

    held.LetGo();
    ASSERT_TRUE(WaitUntil([&] { return delivered.load() > 0; }));
    EXPECT_TRUE(control->IsRenderedAtPos());
    EXPECT_GE(server.service().CallCount(Method::kWave), 1);
}

}  // namespace
}  // namespace zerlin::test
