// The GUI thread edits the tempo list through its own operations while a rendering thread reads
// it under the shared lock, converting ticks to seconds as the rendering does. Every edit made
// before its command is pushed (the lane's insert, the top bar's tempo field, the manual tempo
// dialog) must hold the model lock like the command itself. Run under ThreadSanitizer by
// `make tsan`, which reports any edit made without the lock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "audio/audio_control.h"
#include "models/rendering/work_rendering_response_event.h"
#include "view/dialog/manual_speed_test_dialog.h"
#include "view/editor/scaled_x_axis.h"
#include "view/main/internal/top_tool_bar_form.h"
#include "view/main/top_tool_bar.h"
#include "view/track/control/tempo_area_op.h"
#include "view/undo/undo_fixture.h"
#include "works/bean/tempo.h"

namespace zerlin::test {
namespace {

class SongListLockTest : public UndoFixture {
protected:
    void SetUp() override {
        UndoFixture::SetUp();
        work->set_duration(1920 * 40);
        arrangement.SetScales(&time_axis, nullptr);
        bar = std::make_unique<TopToolBar>(*CurrentDocument());
        bar->InitView();
        bar->InitData();
        bar->show();
        bar->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(bar.get()));
    }
    void TearDown() override {
        bar.reset();
        arrangement.SetScales(nullptr, nullptr);
        UndoFixture::TearDown();
    }

    /// Types a tempo into the top bar's field and leaves it, which commits it.
    void TypeTempo(float bpm) {
        QLineEdit* field = bar->form().bpm_edit;
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, QString::number(bpm, 'f', 1));
        QTest::keyClick(field, Qt::Key_Return);
    }

    ScaledXAxis time_axis{nullptr};
    std::unique_ptr<TopToolBar> bar;
};

TEST_F(SongListLockTest, TempoEditsOfTheGuiNeverOverlapARenderingRead) {
    TempoAreaOp lane(&arrangement, nullptr);
    auto dialog = std::make_unique<ManualSpeedTestDialog>(*CurrentDocument(), nullptr);

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    std::thread renderer([&] {
        while (!stop) {
            std::shared_lock lock(work->model_mutex());
            // The time base needs its first point at tick 0, and time never runs backwards.
            bool whole = work->GetTempoCount() > 0 && work->GetTempo(0)->pos() == 0;
            double last = -1.0;
            for (int tick = 0; whole && tick <= work->duration(); tick += 480) {
                const double seconds = work->TickToSecond(tick);
                whole = seconds > last;
                last = seconds;
            }
            if (!whole) {
                ++torn;
            }
            ++reads;
        }
    });
    int pushed = 0;
    int rounds = 0;
    for (int i = 0; i < 60 || (reads < 20 && i < 150); ++i, ++rounds) {
        const int index = stack()->index();
        // The dialog leaves one tempo, which the top bar's field needs to be open for typing.
        dialog->SpeedChanged(90.0f + static_cast<float>(i % 50));
        dialog->ApplyTempo();
        TypeTempo(60.0f + static_cast<float>(i % 100));
        AudioControl::GetInstance()->Seek(work->TickToSecond((i + 1) * 480), true);
        lane.InsertAtPlayPosition();
        pushed += stack()->index() - index;
        // Undo and redo need the transport free again.
        Answer(WorkRenderingResponseEvent::kHandled);
        Undo();
        Undo();
        Redo();
    }
    stop = true;
    renderer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(reads, 0);
    // Each round pushed its three edits: the dialog's tempo, the field's and the lane's point.
    EXPECT_EQ(pushed, 3 * rounds);
}

}  // namespace
}  // namespace zerlin::test
