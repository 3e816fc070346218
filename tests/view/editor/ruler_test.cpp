/*
 * Sends mouse and wheel events to the editor view and its ruler, then checks the transport
 * position, the work's loop range and the view's scrolling. Event positions are pixels: at factor
 * 1 a pixel is 10 ticks, and expected positions are turned from ticks into seconds. The ruler
 * matches a press against rectangles laid out by its last painting, so the loop tests paint it
 * after changing the range or zoom and before pressing. The transport and the work centre are
 * singletons, torn down after each test so that no position or range carries over.
 */
#include <gtest/gtest.h>

#include <QGraphicsRectItem>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cmath>

#include "audio/audio_control.h"
#include "audio/support/engine_fixture.h"
#include "editor_fixture.h"
#include "models/model_provider.h"
#include "view/editor/time_line_widget.h"
#include "view/editor/time_scale_widget.h"
#include "support/test_pictures.h"

using namespace zerlin;
using zerlin::test::Drag;
using zerlin::test::FixtureView;
using zerlin::test::OpenFixtureWork;
using zerlin::test::SendMouse;
using zerlin::test::SendWheel;

namespace {

// A view over a 1000-bar 4/4 work at 120 BPM (960 ticks a second) with the transport on an
// engine that is created but never started.
class TransportViewTest : public audio::test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A 4/4 bar is 1920 ticks, so the work is 192000 px wide at factor 1, far more than the
        // 1600-px view, which leaves it room to scroll.
        work = OpenFixtureWork(1920 * 1000);
        view = std::make_unique<FixtureView>(false, QSize(1600, 300));
        view->show();
    }
    void TearDown() override {
        // The view goes first, while the transport it follows still exists; the base class comes
        // last, the reverse of SetUp.
        view.reset();
        Singleton<AudioControl>::DestroyInstance();
        Singleton<UserWorkCenter>::DestroyInstance();
        Singleton<ModelProvider>::DestroyInstance();
        EngineTest::TearDown();
    }

    AudioControl* transport() { return AudioControl::GetInstance(); }
    TimeScaleWidget* ruler() { return view->GetTimeScaleWidget(); }
    /// Paints the ruler once, which lays out its hit rectangles.
    QImage PaintRuler() { return ruler()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Holds only at the fixture's 120 BPM, where a bar of 1920 ticks lasts 2 seconds. Dividing by
    // a double keeps the fraction.
    static double Seconds(int tick) { return tick / 960.0; }

    std::shared_ptr<Work> work;
    std::unique_ptr<FixtureView> view;
};

}  // namespace

TEST_F(TransportViewTest, ClickOnEmptySpaceSeeksToTheSnappedTick) {
    // At factor 1 viewport x 250 is tick 2500, snapped to 2400 on the 1/16 grid.
    auto* item = new QGraphicsRectItem(0, 0, 100, 100);
    // Covers scene x 600 to 700 and y 50 to 150, so a press at (650, 100) hits its middle while x
    // 250 stays empty. The scene takes ownership of the item.
    item->setPos(600, 50);
    view->scene()->addItem(item);
    struct Case {
        const char* name;
        Qt::MouseButton button;
        QPointF from;
        QPointF to;
        bool click_seek;
        double expected_seconds;  // -1: no seek
    };
    const Case cases[] = {
        {"left click", Qt::LeftButton, {250, 100}, {250, 100}, true, Seconds(2400)},
        {"right click", Qt::RightButton, {250, 100}, {250, 100}, true, Seconds(2400)},
        {"middle click", Qt::MiddleButton, {250, 100}, {250, 100}, true, -1},
        {"click on an item", Qt::LeftButton, {650, 100}, {650, 100}, true, -1},
        {"end of a rubber band", Qt::LeftButton, {100, 100}, {300, 200}, true, -1},
        {"click seeking off", Qt::LeftButton, {250, 100}, {250, 100}, false, -1},
    };
    for (const Case& c : cases) {
        // Rewinds before the spy is attached; otherwise this seek could be counted and fail the
        // cases that expect none.
        transport()->Seek(0, true);
        view->SetClickSeekEnabled(c.click_seek);
        QSignalSpy moved(transport(), &AudioControl::PosChanged);
        Drag(view->viewport(), c.from, c.to, c.button);
        if (c.expected_seconds < 0) {
            // The position alone would miss an unwanted seek to 0, so the signal count is checked
            // as well.
            EXPECT_EQ(moved.count(), 0) << c.name;
            EXPECT_DOUBLE_EQ(transport()->GetPos(), 0) << c.name;
        } else {
            EXPECT_DOUBLE_EQ(transport()->GetPos(), c.expected_seconds) << c.name;
        }
    }
}

TEST_F(TransportViewTest, LoopHandlesKeepTheRangeAtLeast960TicksLong) {
    // Without snapping, one tick decides between accept and refuse. On the 120-tick grid, tick
    // 2041 (x 1020.5) would become 2040 and be accepted like the case before it.
    work->set_is_open_adsorb(false);
    view->GetScaleX()->set_scale_factor(5);  // 0.5 px per tick
    struct Case {
        const char* name;
        QPointF press;
        double to_x;
        int start;
        int end;
    };
    // Loop 0 to 3000: handles at x 0 and 1500.
    const Case cases[] = {
        {"start to end - 960", {1, 5}, 1020, 2040, 3000},
        {"start to end - 959", {1, 5}, 1020.5, 0, 3000},
        {"end to start + 960", {1500, 5}, 480, 0, 960},
        {"end to start + 959", {1500, 5}, 479.5, 0, 3000},
    };
    for (const Case& c : cases) {
        // An accepted move changes the range, so each case starts again from 0 to 3000, and the
        // ruler is then painted to put its handles back at x 0 and 1500.
        work->set_loop_start(0);
        work->set_loop_end(3000);
        PaintRuler();
        SendMouse(ruler(), QEvent::MouseButtonPress, c.press, Qt::LeftButton, Qt::LeftButton);
        SendMouse(ruler(), QEvent::MouseMove, QPointF(c.to_x, 5), Qt::NoButton, Qt::LeftButton);
        // Checked before the release: the range already changes during the move. A move that would
        // leave fewer than 960 ticks is ignored as a whole and not clamped, so at x 1020.5 the
        // start stays 0 and does not stop at 2040.
        EXPECT_EQ(work->loop_start(), c.start) << c.name;
        EXPECT_EQ(work->loop_end(), c.end) << c.name;
        SendMouse(ruler(), QEvent::MouseButtonRelease, QPointF(c.to_x, 5), Qt::LeftButton, Qt::NoButton);
        // The release must let go of the handle, or the next case would begin with one still held.
        EXPECT_EQ(ruler()->drag_zone(), TimeScaleWidget::kNone);
    }
}

TEST_F(TransportViewTest, LoopBarClickTogglesLoopingAndADragMovesTheRange) {
    work->set_loop_start(1920);
    work->set_loop_end(1920 * 3);  // x 192 to 576 at factor 1
    PaintRuler();
    ASSERT_FALSE(work->is_loop());
    // The same point for press and release makes this a click; x 300 lies inside the bar, well
    // away from the handles at 192 and 576.
    Drag(ruler(), QPointF(300, 5), QPointF(300, 5), Qt::LeftButton);
    EXPECT_TRUE(work->is_loop());
    Drag(ruler(), QPointF(300, 5), QPointF(301, 5), Qt::LeftButton);  // under the drag distance: a click
    EXPECT_FALSE(work->is_loop());

    // A drag moves the range on the grid and never toggles.
    PaintRuler();
    // 48 px are 480 ticks, one beat, and both ends shift by it: 1920 to 5760 becomes 2400 to 6240.
    Drag(ruler(), QPointF(300, 5), QPointF(348, 5), Qt::LeftButton);
    EXPECT_FALSE(work->is_loop());
    EXPECT_EQ(work->loop_start(), 1920 + 480);
    EXPECT_EQ(work->loop_end(), 1920 * 3 + 480);

    // Before tick 0 the range stays, while the transport still hears of the change.
    PaintRuler();
    QSignalSpy state(transport(), &AudioControl::StateChanged);
    // 300 px to the left are 3000 ticks, which would put the start at 2400 - 3000 = -600. The move
    // is dropped, not cut short at tick 0.
    Drag(ruler(), QPointF(300, 5), QPointF(0, 5), Qt::LeftButton);
    EXPECT_EQ(work->loop_start(), 1920 + 480);
    EXPECT_GE(state.count(), 1);
}

TEST_F(TransportViewTest, TimeAreaSeeksToTheGridAtPressOnlyWhenStoppedAndAlwaysAtRelease) {
    // x 805 at factor 1 is tick 8050; seeking snaps to the 1/16 grid (8040) as a click in the view
    // does, and with Ctrl held it does not.
    transport()->SetPlaying(true);
    SendMouse(ruler(), QEvent::MouseButtonPress, QPointF(805, 25), Qt::LeftButton, Qt::LeftButton);
    // The engine never runs, so the position cannot advance by itself even in the playing state; a
    // value other than 0 here would come from the press.
    EXPECT_DOUBLE_EQ(transport()->GetPos(), 0);
    SendMouse(ruler(), QEvent::MouseButtonRelease, QPointF(805, 25), Qt::LeftButton, Qt::NoButton);
    EXPECT_DOUBLE_EQ(transport()->GetPos(), Seconds(8040));

    transport()->SetPlaying(false);
    QSignalSpy moved(transport(), &AudioControl::PosChanged);
    SendMouse(ruler(), QEvent::MouseButtonPress, QPointF(1005, 25), Qt::LeftButton, Qt::LeftButton);
    // Tick 10050 is 83.75 grid steps of 120 and lands on step 83, 9960: snapping goes down, not to
    // the nearest line.
    EXPECT_DOUBLE_EQ(transport()->GetPos(), Seconds(9960));
    SendMouse(ruler(), QEvent::MouseButtonRelease, QPointF(1005, 25), Qt::LeftButton, Qt::NoButton);
    // Press and release each seek, and each is announced although the second goes to the same
    // tick.
    EXPECT_EQ(moved.count(), 2);

    // Ctrl is given to the view through HoldCtrl and also carried as the modifier of both mouse
    // events.
    zerlin::test::HoldCtrl(view.get(), true);
    SendMouse(ruler(), QEvent::MouseButtonPress, QPointF(1005, 25), Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    SendMouse(ruler(), QEvent::MouseButtonRelease, QPointF(1005, 25), Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
    zerlin::test::HoldCtrl(view.get(), false);
    EXPECT_DOUBLE_EQ(transport()->GetPos(), Seconds(10050));
}

TEST_F(TransportViewTest, RulerNumbersBarsFromOneAndTicksAtTheGridDensity) {
    view->GetScaleX()->set_scale_factor(30);  // a line every 120 ticks, 360 px
    const QImage ruler_image = PaintRuler();
    zerlin::test::KeepTestPicture(ruler_image, QStringLiteral("editor_ruler.png"));

    // The label of the bar at tick 0, drawn as the ruler draws it, must match "1".
    const auto label = [&](const QString& text) {
        // The images are compared pixel by pixel, so the ground colour, font size, text hint, pen
        // and baseline here have to match the ruler's own. A change to the ruler's label style
        // needs the same change here.
        QImage image(ruler_image.size(), QImage::Format_RGB32);
        image.fill(QColor(0x10, 0x12, 0x16));
        QPainter painter(&image);
        QFont font = painter.font();
        font.setPointSize(9);
        painter.setFont(font);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(QColor(0xE9, 0xE9, 0xE9));
        painter.drawText(QPointF(6, 25), text);
        return image;
    };
    // Starts at x 3 to leave out the bar line near x 0, which the reference image does not have.
    const QRect label_area(3, 16, 40, 19);
    EXPECT_EQ(ruler_image.copy(label_area), label(QStringLiteral("1")).copy(label_area));
    // Shows that the area really holds the digit: if it missed the text, both comparisons would
    // see the same empty ground and this one would fail.
    EXPECT_NE(ruler_image.copy(label_area), label(QStringLiteral("0")).copy(label_area));

    // Tick lines in the 14 bottom rows: every 360 px.
    const QRgb grid = qRgb(0x3F, 0x42, 0x44);
    std::vector<int> columns;
    for (int x = 0; x < ruler_image.width(); ++x) {
        for (int y = ruler_image.height() - 14; y < ruler_image.height(); ++y) {
            // Both values carry full alpha, as the image is RGB32 and qRgb is opaque, so they can
            // be compared directly. One hit is enough to list a column, and the break keeps it
            // from being listed twice.
            if (ruler_image.pixel(x, y) == grid) {
                columns.push_back(x);
                break;
            }
        }
    }
    // Lines at 0, 360, 720, 1080 and 1440 fit into 1600 px; the next, at 1800, does not.
    ASSERT_EQ(columns.size(), 5u);
    for (size_t i = 0; i < columns.size(); ++i) {
        EXPECT_NEAR(columns[i], 360.0 * i, 1.0);
    }
}

TEST_F(TransportViewTest, RulerWheelZoomsAroundThePointer) {
    view->horizontalScrollBar()->setValue(1000);
    // Read before the zoom: at scroll 1000, view x 400 is scene x 1400, tick 14000. At factor 1.2
    // that tick lies at scene x 1680, so the view has to scroll to 1280 to keep it under the
    // pointer.
    const int anchor = view->GetScaleX()->SceneXToTick(ScaledXAxis::MapViewXToScene(view.get(), 400));
    SendWheel(ruler(), QPointF(400, 20), QPoint(0, 120), Qt::NoModifier);
    EXPECT_DOUBLE_EQ(view->GetScaleX()->factor(), 1.2);
    // Scroll bar values are whole pixels, so the tick may land up to a pixel off.
    EXPECT_NEAR(view->TickViewX(anchor), 400, 1.0);
}

TEST_F(TransportViewTest, FollowingTurnsThePageAndAWheelSuspendsItFor1800Ms) {
    transport()->SetPlaying(true);
    ASSERT_TRUE(view->IsFollowPlayHead());
    transport()->Seek(Seconds(30000), false);  // x 3000: beyond the 1600-px viewport
    // The page turns so that the play head's tick sits at the left edge, not in the middle.
    EXPECT_NEAR(view->TickViewX(30000), 0, 1.0);

    SendWheel(view->viewport(), QPointF(100, 100), QPoint(0, -120), Qt::NoModifier);
    EXPECT_FALSE(view->IsFollowPlayHead());
    // Read after the wheel, so that only the seek to x 6000 could change it.
    const int value = view->horizontalScrollBar()->value();
    transport()->Seek(Seconds(60000), false);
    EXPECT_EQ(view->horizontalScrollBar()->value(), value);
    // Polls until following resumes; the 5000 ms are only an upper bound, with room for a slow
    // machine beyond the 1800.
    QTRY_VERIFY_WITH_TIMEOUT(view->IsFollowPlayHead(), 5000);
    transport()->Seek(Seconds(90000), false);
    EXPECT_NEAR(view->TickViewX(90000), 0, 1.0);

    // Stopped: a wheel suspends following until the next start.
    transport()->SetPlaying(false);
    SendWheel(view->viewport(), QPointF(100, 100), QPoint(0, -120), Qt::NoModifier);
    // With the timer idle nothing resumes following by itself; SetPlaying(true) has to do it.
    EXPECT_FALSE(view->findChild<QTimer*>(QStringLiteral("followTimer"))->isActive());
    transport()->SetPlaying(true);
    EXPECT_TRUE(view->IsFollowPlayHead());
}

// The view used to stay on the empty bars where playback had been stopped or paused.
TEST_F(TransportViewTest, StopBringsTheStartBackIntoViewFromPlaybackAndFromPause) {
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        transport()->SetPlaying(true);
        transport()->Seek(Seconds(30000), false);
        // The view must first have left the start, or the check for tick 0 after Stop would pass
        // on a view that never moved.
        ASSERT_NEAR(view->TickViewX(30000), 0, 1.0);
        if (paused) {
            transport()->SetPlaying(false);
        }
        transport()->Stop();
        EXPECT_DOUBLE_EQ(transport()->GetPos(), 0.0);
        EXPECT_NEAR(view->TickViewX(0), 0, 1.0);
    }
    // A seek while stopped leaves the view where the user put it.
    view->horizontalScrollBar()->setValue(2000);
    // Tick 90000 is x 9000, outside the visible 2000 to 3600, so a view that followed this seek
    // would have to scroll.
    transport()->Seek(Seconds(90000), false);
    EXPECT_EQ(view->horizontalScrollBar()->value(), 2000);
}

TEST_F(TransportViewTest, RulerAndPlayHeadLineFollowTheViewport) {
    const QMargins m = view->margins();
    EXPECT_EQ(m.top(), TimeScaleWidget::kHeight);
    // The ruler fills the top margin above the viewport. The play head's widget starts at the same
    // corner but spans ruler and viewport together, hence the 35 added to its height.
    EXPECT_EQ(ruler()->geometry(), QRect(m.left(), 0, view->viewport()->width(), 35));
    EXPECT_EQ(view->GetTimeLineWidget()->geometry(),
              QRect(m.left(), 0, view->viewport()->width(), view->viewport()->height() + 35));
    // It lies over both the ruler and the viewport and would otherwise take the mouse events meant
    // for them.
    EXPECT_TRUE(view->GetTimeLineWidget()->testAttribute(Qt::WA_TransparentForMouseEvents));
}
