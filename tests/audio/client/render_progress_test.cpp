// The rendering state of each fragment as the editors show it, the transport's use of it, and the
// background rendering's timing, against replies and failure reports sent on the bus by hand.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <chrono>

#include "ai/engine/fragment_feature.h"
#include "audio/background_rendering.h"
#include "audio/client/transport_fixture.h"
#include "audio/render_progress.h"
#include "audio/voice_outlines.h"
#include "center/user_work_center.h"
#include "document/document.h"
#include "document/model_notice.h"
#include "models/models_test_env.h"
#include "models/rendering/fragment_failure.h"
#include "models/rendering/rendering_test_support.h"
#include "models/rendering/singing_queue.h"
#include "models/rendering/wr_shared_state.h"

namespace zerlin::test {
namespace {

using Reply = WorkRenderingResponseEvent;
using Request = WorkRenderingRequestEvent;
using State = RenderProgress::State;

// Hash ids of four fragments of one pattern; gaps have small keys of their own.
constexpr qint64 kReady = 1001;
constexpr qint64 kIdle = 1002;
constexpr qint64 kQueued = 1003;
constexpr qint64 kRunning = 1004;

class RenderProgressTest : public TransportTest {
protected:
    void SetUp() override {
        TransportTest::SetUp();
        work = MakeWork(20);
        track = std::make_shared<SingTrack>(QStringLiteral("#336699"), QStringLiteral("s"));
        work->AddTrack(track);
        pattern = std::make_shared<SingPattern>(0, 9600);
        track->AddPattern(pattern);
        pattern->AddNote(std::make_shared<Note>(960, 960, 60));
        // As the singing handler leaves it: taken off the singing queue and split, a gap then four
        // fragments of 2 s.
        SingingQueue::GetInstance()->Clear();
        pattern->SetSegment(0, 0.0, 0.5, true);
        pattern->SetSegment(kReady, 0.5, 2.5, true);
        pattern->SetSegment(kIdle, 2.5, 4.5, false);
        pattern->SetSegment(kQueued, 4.5, 6.5, false);
        pattern->SetSegment(kRunning, 6.5, 8.5, false);
        Open(work);
        queues->waiting[kWRSingingTask].append(Fragment(kQueued));
        queues->running[kWRSingingTask].insert(kRunning, Fragment(kRunning));
        progress()->WatchQueues(queues);
        progress()->Refresh();
    }
    void TearDown() override {
        SingingQueue::GetInstance()->Clear();
        Singleton<BackgroundRendering>::DestroyInstance();
        Singleton<VoiceOutlines>::DestroyInstance();
        Singleton<RenderProgress>::DestroyInstance();
        TransportTest::TearDown();
    }
    /// An edit of the pattern, told as the commands tell it.
    void MarkEdited() const { CurrentDocument()->Tell({ModelNotice::What::kCurvesChanged, track, pattern}); }
    /// A singing request took the pattern up.
    void TakeUp() const { SingingQueue::GetInstance()->Take(*pattern); }

    static RenderProgress* progress() { return RenderProgress::GetInstance(); }
    static std::shared_ptr<FragmentFeature> Fragment(qint64 hash) {
        auto fragment = std::make_shared<FragmentFeature>();
        fragment->set_hash_id(static_cast<quint64>(hash));
        return fragment;
    }
    /// What a rendering task sends when one of its calls failed.
    static void ReportFailure(qint64 hash, int grpc_code, const QString& service_text, int error_code = 26,
                              bool connection_lost = false) {
        ReportFragmentFailure(static_cast<quint64>(hash), grpc_code, service_text, error_code, connection_lost);
    }
    static void Failed(const QString& text) {
        Reply reply(Reply::kFailed);
        reply.text = text;
        emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(reply);
    }
    static void Delivered(qint64 hash) {
        Reply reply(Reply::kSingingFragmentDone);
        reply.SetFragment(static_cast<quint64>(hash));
        emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(reply);
    }
    State StateOf(qint64 key, QString* reason = nullptr) const { return progress()->StateOf(*pattern, key, reason); }

    std::shared_ptr<WRSharedState> queues = std::make_shared<WRSharedState>();
    std::shared_ptr<Work> work;
    std::shared_ptr<SingTrack> track;
    std::shared_ptr<SingPattern> pattern;
};

// The user is told the cause in a sentence of their own language; a raw status stays in the log.
TEST(RenderFailureReason, NamesTheCause) {
    const struct {
        int grpc;
        const char* service_text;
        int error_code;
        bool connection_lost;
        const char* expected;
    } cases[] = {
        {14, "failed to connect to all addresses", 22, true, "无法连接合成服务"},
        {4, "Deadline Exceeded", 26, true, "合成服务没有及时应答"},
        {1, "CANCELLED", 26, true, "与合成服务的连接中断了"},
        {2, "Stream removed", 26, true, "与合成服务的连接中断了"},
        {9, "  含有敏感词  ", 26, false, "含有敏感词"},  // the service's own message, written for the user
        {13, "model crashed", 26, false, "合成服务出错，请稍后重试（错误码 13）"},
        {0, "", 25, false, "合成失败（错误码 25）"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RenderProgress::FailureReason(c.grpc, QString::fromUtf8(c.service_text), c.error_code,
                                                c.connection_lost),
                  QString::fromUtf8(c.expected))
            << c.grpc;
    }
}

TEST_F(RenderProgressTest, EachFragmentShowsWhetherItIsRenderedRenderingWaitingOrFailed) {
    EXPECT_EQ(StateOf(0), State::kNone) << "a gap holds no singing";
    EXPECT_EQ(StateOf(kReady), State::kReady);
    EXPECT_EQ(StateOf(kIdle), State::kWaiting);
    EXPECT_EQ(StateOf(kQueued), State::kWaiting);
    EXPECT_EQ(StateOf(kRunning), State::kRendering);
    // A stretch over several fragments shows the least advanced one.
    EXPECT_EQ(progress()->StateAt(*pattern, 0.0, 0.4), State::kNone);
    EXPECT_EQ(progress()->StateAt(*pattern, 1.0, 2.0), State::kReady);
    EXPECT_EQ(progress()->StateAt(*pattern, 2.0, 7.0), State::kWaiting);
    const RenderProgress::Counts counts = progress()->CountsOf(*pattern);
    EXPECT_EQ(counts.ready, 1);
    EXPECT_EQ(counts.rendering, 1);
    EXPECT_EQ(counts.waiting, 2);
    EXPECT_EQ(counts.failed, 0);

    // An edit not taken up yet: everything of the pattern waits for it.
    MarkEdited();
    EXPECT_EQ(StateOf(kReady), State::kWaiting);
    EXPECT_EQ(StateOf(kRunning), State::kWaiting);
}

TEST_F(RenderProgressTest, AnOutageFailsWhatWasNotRenderedAndKeepsWhatWas) {
    QSignalSpy reachable(progress(), &RenderProgress::SnServiceReachableChanged);
    QSignalSpy round_failed(progress(), &RenderProgress::SnRoundFailed);
    ReportFailure(kRunning, 14, QStringLiteral("failed to connect to all addresses"));
    EXPECT_TRUE(progress()->IsServiceUnreachable());
    ASSERT_EQ(reachable.count(), 1);
    EXPECT_FALSE(reachable.takeFirst().at(0).toBool());
    // The failure stops everything that waited and ran; the reply follows.
    queues->waiting.clear();
    queues->running.clear();
    Failed(QStringLiteral("合成失败~请检查网络问题"));
    EXPECT_EQ(round_failed.count(), 1);

    QString reason;
    EXPECT_EQ(StateOf(kReady), State::kReady) << "rendered before: keeps its state";
    for (const qint64 key : {kIdle, kQueued, kRunning}) {
        EXPECT_EQ(StateOf(key, &reason), State::kFailed) << key;
        EXPECT_EQ(reason, QStringLiteral("无法连接合成服务")) << key;
        EXPECT_TRUE(progress()->HasFailed(*pattern, key)) << key;
    }
    EXPECT_FALSE(progress()->HasFailed(*pattern, kReady));

    // A retry queues it again: it shows as waiting, yet the transport still plays over it.
    queues->waiting[kWRSingingTask].append(Fragment(kIdle));
    progress()->Refresh();
    EXPECT_EQ(StateOf(kIdle), State::kWaiting);
    EXPECT_TRUE(progress()->HasFailed(*pattern, kIdle));

    // The service answers again: the delivered fragment is rendered, the service reachable.
    pattern->MarkSegmentReady(kIdle);  // as the top bar does
    Delivered(kIdle);
    EXPECT_EQ(StateOf(kIdle), State::kReady);
    EXPECT_FALSE(progress()->HasFailed(*pattern, kIdle));
    EXPECT_FALSE(progress()->IsServiceUnreachable());
    ASSERT_EQ(reachable.count(), 1);
    EXPECT_TRUE(reachable.takeFirst().at(0).toBool());

    // Another work: nothing of the last one's failures applies.
    emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(Reply(Reply::kReleased));
    EXPECT_FALSE(progress()->HasFailed(*pattern, kQueued));
}

// Fixed fault: a call cut by the service going away came back CANCELLED, which did not count as
// an outage: a short toast, no lasting notice, no retries, and "CANCELLED" in the note's tooltip.
TEST_F(RenderProgressTest, ACallCutByALostConnectionIsAnOutageToldInChinese) {
    QSignalSpy reachable(progress(), &RenderProgress::SnServiceReachableChanged);
    ReportFailure(kIdle, 1, QStringLiteral("CANCELLED"), 26, true);
    EXPECT_TRUE(progress()->IsServiceUnreachable());
    EXPECT_EQ(reachable.count(), 1);
    QString reason;
    EXPECT_EQ(StateOf(kIdle, &reason), State::kFailed);
    EXPECT_EQ(reason, QStringLiteral("与合成服务的连接中断了"));
}

TEST_F(RenderProgressTest, AFailureSaysWhatTheServiceSaidAndSparesWhatANewRequestQueued) {
    ReportFailure(kIdle, 9, QStringLiteral("含有敏感词"));
    Failed(QStringLiteral("检测到有敏感文案"));  // the queues still hold what a newer request queued
    QString reason;
    EXPECT_EQ(StateOf(kIdle, &reason), State::kFailed);
    EXPECT_EQ(reason, QStringLiteral("含有敏感词"));
    EXPECT_FALSE(progress()->IsServiceUnreachable());
    EXPECT_EQ(StateOf(kQueued), State::kWaiting);
    EXPECT_EQ(StateOf(kRunning), State::kRendering);
}

TEST_F(RenderProgressTest, AnEditedPatternThatCannotBeSplitFailsUntilTheNextRequest) {
    MarkEdited();
    Failed(QStringLiteral("歌手不存在，请尝试更换歌手后再进行创作"));
    QString reason;
    EXPECT_EQ(StateOf(kReady, &reason), State::kFailed);
    EXPECT_EQ(reason, QStringLiteral("歌手不存在，请尝试更换歌手后再进行创作"));
    // Playback does not wait for a pattern that cannot be sung.
    control()->Seek(3.0, true);
    EXPECT_TRUE(control()->IsRenderedAtPos());
    emit ModelProvider::GetInstance()->SnReqRenderingByWorkRendering(Request(Request::kSinging));
    EXPECT_EQ(StateOf(kReady), State::kWaiting);
    EXPECT_FALSE(control()->IsRenderedAtPos());
}

// Playback waits for singing still on its way, never for singing that failed.
TEST_F(RenderProgressTest, ThePlayHeadWaitsOnlyForSingingOnItsWay) {
    const struct {
        double seconds;
        bool rendered;
    } before_failure[] = {{1.0, true}, {3.0, false}, {5.0, false}, {7.0, false}, {9.0, true}};
    for (const auto& c : before_failure) {
        control()->Seek(c.seconds, true);
        EXPECT_EQ(control()->IsRenderedAtPos(), c.rendered) << c.seconds;
    }
    queues->waiting.clear();
    queues->running.clear();
    Failed(QString());
    for (const double seconds : {3.0, 5.0, 7.0}) {
        control()->Seek(seconds, true);
        EXPECT_TRUE(control()->IsRenderedAtPos()) << seconds;
    }
}

// ==== Background rendering's timing (no provider: the requests are counted on the bus)

class BackgroundTimingTest : public RenderProgressTest {
protected:
    void SetUp() override {
        RenderProgressTest::SetUp();
        // The preference is read from and written to the settings file.
        ModelProvider::GetInstance()->InitLocalProvider();
        MarkEdited();
        background()->SetTimings(60, 80);
        background()->SetActive(true);
        TakeRequests();
    }
    void TearDown() override {
        // The settings provider goes with a deferred delete, before the bus.
        emit ModelProvider::GetInstance()->SnRelease();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        RenderProgressTest::TearDown();
    }
    static BackgroundRendering* background() { return BackgroundRendering::GetInstance(); }
    static void Edit(int index) { emit CurrentDocument()->OccursChanged(index); }
    int SingingRequests() {
        int count = 0;
        for (const auto& request : TakeRequests()) {
            if (request.type() == Request::kSinging) {
                EXPECT_TRUE(request.params().contains(Request::kPlayPos));
                ++count;
            }
        }
        return count;
    }
    static void Wait(int ms) {
        WaitUntil([] { return false; }, std::chrono::milliseconds(ms));
    }

    zerlin::testing::ScopedDataRoot root;
};

TEST(BackgroundRetryDelay, DoublesFromTwoSecondsUpToAMinute) {
    const int expected[] = {2000, 4000, 8000, 16000, 32000, 60000, 60000};
    for (int attempt = 0; attempt < 7; ++attempt) {
        EXPECT_EQ(BackgroundRendering::RetryDelayMs(attempt), expected[attempt]) << attempt;
    }
    EXPECT_EQ(BackgroundRendering::RetryDelayMs(40), 60000);
}

TEST_F(BackgroundTimingTest, EditsWithinTheQuietTimeMakeOneRequest) {
    for (int i = 1; i <= 50; ++i) {
        Edit(i);
        Wait(2);
    }
    EXPECT_EQ(SingingRequests(), 0) << "still editing";
    Wait(200);
    EXPECT_EQ(SingingRequests(), 1);

    // Nothing edited and nothing missing: no request.
    TakeUp();
    pattern->ClearSegments();
    pattern->SetSegment(kReady, 0.5, 2.5, true);
    Edit(51);
    Wait(200);
    EXPECT_EQ(SingingRequests(), 0);

    // Off in the preferences, or with the editing window gone: edits ask for nothing.
    MarkEdited();
    background()->SetEnabled(false);
    Edit(52);
    Wait(200);
    EXPECT_EQ(SingingRequests(), 0);
    background()->SetEnabled(true);
    Wait(200);
    EXPECT_EQ(SingingRequests(), 1) << "turned on again: what waits is sung";
    background()->SetActive(false);
    Edit(53);
    Wait(200);
    EXPECT_EQ(SingingRequests(), 0);
}

TEST_F(BackgroundTimingTest, WhileTheServiceCannotBeReachedItAsksAgainUntilItAnswers) {
    TakeUp();
    queues->waiting.clear();
    queues->running.clear();
    QSignalSpy planned(background(), &BackgroundRendering::SnRetryPlanned);
    ReportFailure(kIdle, 14, QString());
    Failed(QString());
    EXPECT_EQ(SingingRequests(), 0);
    EXPECT_GT(background()->RemainingRetryMs(), 0);
    // Each retry asks once and plans the next one twice as far off; waited for by count, not by
    // the clock, so that a loaded machine cannot tell the two apart.
    int requests = 0;
    for (const int retries : {1, 2}) {
        ASSERT_TRUE(WaitUntil([&] {
            requests += SingingRequests();
            return requests >= retries;
        }, std::chrono::seconds(5)));
        EXPECT_EQ(requests, retries);
    }
    ASSERT_GE(planned.count(), 3);
    EXPECT_EQ(planned.at(0).at(0).toInt(), 80);
    EXPECT_EQ(planned.at(1).at(0).toInt(), 160);
    EXPECT_EQ(planned.at(2).at(0).toInt(), 320);
    SingingRequests();
    // "重试" connects first, asks once connected and starts over from the first wait.
    background()->RetryNow();
    EXPECT_TRUE(background()->IsConnecting());
    EXPECT_EQ(SingingRequests(), 0);
    emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(Reply(Reply::kServiceReady));
    EXPECT_FALSE(background()->IsConnecting());
    EXPECT_EQ(SingingRequests(), 1);
    EXPECT_EQ(planned.last().at(0).toInt(), 80);

    // The service is connected again by itself: asked at once, whatever retry was planned.
    background()->SetTimings(60, 60000);
    ASSERT_TRUE(WaitUntil([&] { return SingingRequests() >= 1; }, std::chrono::seconds(5)));
    ASSERT_GT(background()->RemainingRetryMs(), 1000);
    emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(Reply(Reply::kServiceReady));
    EXPECT_EQ(SingingRequests(), 1);

    // A fragment arrives: the service is back and the retries end.
    pattern->MarkSegmentReady(kIdle);
    Delivered(kIdle);
    EXPECT_EQ(background()->RemainingRetryMs(), -1);
    Wait(300);
    EXPECT_EQ(SingingRequests(), 0);
}

// The round's failure may reach the editor before the report of the call that failed.
TEST_F(BackgroundTimingTest, ARetryIsPlannedWhicheverOfTheFailureAndItsReportComesFirst) {
    TakeUp();
    queues->waiting.clear();
    queues->running.clear();
    Failed(QString());
    EXPECT_EQ(background()->RemainingRetryMs(), -1) << "no outage is known yet";
    ReportFailure(kIdle, 14, QString());
    EXPECT_GT(background()->RemainingRetryMs(), 0);
    EXPECT_TRUE(WaitUntil([&] { return SingingRequests() >= 1; }, std::chrono::seconds(5)));
}

}  // namespace
}  // namespace zerlin::test
