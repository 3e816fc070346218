// The editing window's status line for the singing: the count of rendered fragments and the
// notice that stays while the synthesis service cannot be reached.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "ai/engine/fragment_feature.h"
#include "models/rendering/singing_queue.h"
#include "models/rendering/work_rendering_request_event.h"
#include "models/rendering/work_rendering_response_event.h"
#include "view/main/rendering_status_widget.h"
#include "window_fixture.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"
#include "models/rendering/fragment_failure.h"

namespace zerlin::test {
namespace {

using Reply = WorkRenderingResponseEvent;
using Request = WorkRenderingRequestEvent;

// Holds one pattern of four segments with the first ready, so the widget starts at 1/4. The tests
// then play the rendering side by emitting replies on the bus.
class RenderingStatusTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        auto work = std::make_shared<Work>();
        work->AddTempo(0, 120);
        work->AddBeat(0, 4, 4);
        auto track = std::make_shared<SingTrack>(QStringLiteral("#336699"), QStringLiteral("s"));
        work->AddTrack(track);
        pattern = std::make_shared<SingPattern>(0, 9600);
        pattern->AddNote(std::make_shared<Note>(0, 960, 60));
        track->AddPattern(pattern);
        SingingQueue::GetInstance()->Take(*pattern);  // split, as the singing handler leaves it
        // The segments get the keys 5001 to 5004 and two seconds apiece; the last, for i = 3,
        // covers 6.0 to 8.0. Only i = 0 is ready.
        for (int i = 0; i < 4; ++i) {
            pattern->SetSegment(kFirst + i, i * 2.0, i * 2.0 + 2.0, i == 0);
        }
        UserWorkCenter::GetInstance()->SetCurrentWork(1, work);
        // The widget is built after the work has become current, and rendering is switched on once
        // the widget exists.
        status = std::make_unique<RenderingStatusWidget>();
        BackgroundRendering::GetInstance()->SetActive(true);
    }
    void TearDown() override {
        // The widget goes before the base fixture is torn down, so it does not outlive what that
        // removes.
        status.reset();
        WindowTest::TearDown();
    }

    static void Send(const Reply& reply) { emit Bus()->SnRepRenderingByWorkRendering(reply); }
    // Marks the segment ready before announcing it, so that a recount made on the reply already
    // includes it. Handling the pending events lets delayed updates of the widget run before the
    // caller checks it.
    void Deliver(qint64 hash) {
        pattern->MarkSegmentReady(hash);
        Reply done(Reply::kSingingFragmentDone);
        done.SetFragment(static_cast<quint64>(hash));
        Send(done);
        QCoreApplication::processEvents();
    }

    static constexpr qint64 kFirst = 5001;
    std::shared_ptr<SingPattern> pattern;
    std::unique_ptr<RenderingStatusWidget> status;
};

TEST_F(RenderingStatusTest, CountsTheFragmentsAndKeepsTheOutageNoticeUntilTheServiceAnswers) {
    EXPECT_EQ(status->count_label()->text(), QStringLiteral("正在合成 1/4"));
    EXPECT_TRUE(status->notice()->isHidden());

    // The service cannot be reached: every fragment not rendered fails, the notice shows when it
    // is tried again.
    ReportFragmentFailure(kFirst + 1, 14, {}, 22);
    Reply failed(Reply::kFailed);
    failed.text = QStringLiteral("合成失败~请检查网络问题");
    Send(failed);
    QCoreApplication::processEvents();
    EXPECT_FALSE(status->notice()->isHidden());
    EXPECT_TRUE(status->notice_text()->text().startsWith(QStringLiteral("无法连接合成服务")));
    // Only the beginning and the end of the text are compared, since the seconds between them
    // count down.
    EXPECT_TRUE(status->notice_text()->text().endsWith(QStringLiteral("秒后重试"))) << status->notice_text()->text().toStdString();
    // Four segments less the ready one gives 3. Only 5002 was reported by its key, yet 5003 and
    // 5004 count as failed too.
    EXPECT_EQ(status->count_label()->text(), QStringLiteral("3 段合成失败"));

    // "重试" connects first, and asks once the service is connected.
    QSignalSpy requests(Bus(), &ModelProvider::SnReqRenderingByWorkRendering);
    QTest::mouseClick(status->retry_button(), Qt::LeftButton);
    // The first click sends a connect request alone. The button stays disabled meanwhile, which
    // keeps a second click from asking again.
    ASSERT_EQ(requests.count(), 1);
    EXPECT_EQ(requests.at(0).at(0).value<Request>().type(), Request::kConnect);
    EXPECT_TRUE(status->notice_text()->text().endsWith(QStringLiteral("正在连接…")))
        << status->notice_text()->text().toStdString();
    EXPECT_FALSE(status->retry_button()->isEnabled());
    Send(Reply(Reply::kServiceReady));
    QCoreApplication::processEvents();
    // The ready reply brings the second request, the one for singing, and enables the button
    // again.
    ASSERT_EQ(requests.count(), 2);
    EXPECT_EQ(requests.at(1).at(0).value<Request>().type(), Request::kSinging);
    EXPECT_TRUE(status->retry_button()->isEnabled());
    EXPECT_TRUE(status->notice_text()->text().endsWith(QStringLiteral("秒后重试")));

    // Still down: another failure keeps the notice; the service answers: it goes.
    Send(failed);
    QCoreApplication::processEvents();
    EXPECT_FALSE(status->notice()->isHidden());
    // One delivered fragment is enough to take the notice away, although 5003 and 5004 are still
    // missing.
    Deliver(kFirst + 1);
    EXPECT_TRUE(status->notice()->isHidden());
    Deliver(kFirst + 2);
    Deliver(kFirst + 3);
    // One segment was ready from the start and three were delivered, which makes 4/4.
    EXPECT_EQ(status->count_label()->text(), QStringLiteral("已全部合成 4/4"));
}

}  // namespace
}  // namespace zerlin::test
