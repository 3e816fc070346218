/*
 * Sends made-up mouse, wheel and pinch events to a fixture view and reads back zoom factor, scroll
 * positions, auto-scroll state and the overlay bars. Events are delivered synchronously, so the
 * results can be checked right after each call without waiting. Mouse and wheel events go to the
 * viewport, whose coordinates they use, while the pinch goes to the view itself. A left drag holds
 * auto-scroll state until its release, so a test that drags repeatedly has to finish each drag.
 */
#include <gtest/gtest.h>

#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollBar>

#include <cmath>

#include "editor_fixture.h"

using namespace zerlin;
using zerlin::test::Drag;
using zerlin::test::FixtureScene;
using zerlin::test::FixtureView;
using zerlin::test::OpenFixtureWork;
using zerlin::test::SendMouse;
using zerlin::test::SendWheel;

namespace {

class GraphicsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The work must be current before the view is built. Its 1,920,000 ticks make a scene of
        // 192,000 px at factor 1, which leaves ample room to scroll.
        OpenFixtureWork(1920 * 1000);
        view = std::make_unique<FixtureView>(false);
        view->show();
    }
    QWidget* viewport() const { return view->viewport(); }
    int HorizontalValue() const { return view->horizontalScrollBar()->value(); }

    std::unique_ptr<FixtureView> view;
};

}  // namespace

TEST_F(GraphicsViewTest, CtrlWheelZoomsAroundThePointer) {
    // Starts away from the left end, so the view can scroll either way to hold the anchor in
    // place.
    view->horizontalScrollBar()->setValue(3000);
    // Each notch of 120 changes the factor by 0.2 of its present value, and 240 counts as two: 1 +
    // 2 * 0.2 = 1.4. The rounds build on each other, so the factor runs 0.8, 1.12, 1.344.
    const struct {
        int delta;
        double ratio;
    } cases[] = {{-120, 0.8}, {240, 1.4}, {120, 1.2}};
    const QPointF pointer(333.4, 50);
    for (const auto& c : cases) {
        const double before = view->GetScaleX()->factor();
        // The tick under the pointer's whole pixel, taken anew for each round. It may drift by up
        // to a pixel afterwards, because scroll bars hold whole numbers.
        const int anchor = view->GetScaleX()->SceneXToTick(ScaledXAxis::MapViewXToScene(view.get(), 333));
        SendWheel(viewport(), pointer, QPoint(0, c.delta), Qt::ControlModifier);
        EXPECT_DOUBLE_EQ(view->GetScaleX()->factor(), before * c.ratio) << c.delta;
        EXPECT_NEAR(view->TickViewX(anchor), 333, 1.0) << c.delta;
    }
}

TEST_F(GraphicsViewTest, ShiftWheelScrollsHorizontallyAtASixteenth) {
    view->horizontalScrollBar()->setValue(3000);
    SendWheel(viewport(), QPointF(100, 100), QPoint(0, 8), Qt::ShiftModifier);  // 8 ÷ 16 = 0
    EXPECT_EQ(HorizontalValue(), 3000);
    SendWheel(viewport(), QPointF(100, 100), QPoint(0, 120), Qt::ShiftModifier);  // 7
    // A positive delta scrolls toward the start of the song, and the vertical bar stays where it
    // was.
    EXPECT_LT(HorizontalValue(), 3000);
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
}

TEST_F(GraphicsViewTest, CtrlShiftWheelFallsBackToScrollingWhenTheViewRefusesYZoom) {
    view->horizontalScrollBar()->setValue(3000);
    const double factor = view->GetScaleX()->factor();
    SendWheel(viewport(), QPointF(100, 100), QPoint(0, 120), Qt::ControlModifier | Qt::ShiftModifier);
    // The fixture counts the request and returns false. The same wheel event must then scroll
    // horizontally and not be lost, and it must not zoom the time axis.
    EXPECT_EQ(view->zoom_y_calls, 1);
    EXPECT_DOUBLE_EQ(view->GetScaleX()->factor(), factor);
    EXPECT_LT(HorizontalValue(), 3000);
}

TEST_F(GraphicsViewTest, LeftDragBeyondTheEdgeAutoScrollsBySpeed) {
    const int right = viewport()->width();
    const int single = view->GetHorizontalBar()->singleStep();
    // With a step of 0 the expected scroll distance would be 0, and the check below would prove
    // nothing.
    ASSERT_GT(single, 0);
    struct Case {
        const char* name;
        double x;
        double speed;
    };
    // The speed grows by 1/300 for each pixel past the edge: 150 gives 0.5, while 3 would give
    // 0.01 and is raised to the minimum of 0.02.
    const Case cases[] = {
        {"150 px beyond the edge", right + 150.0, 0.5},
        {"3 px beyond the edge: the minimum", right + 3.0, 0.02},
    };
    for (const Case& c : cases) {
        view->horizontalScrollBar()->setValue(1000);
        SendMouse(viewport(), QEvent::MouseButtonPress, QPointF(400, 200), Qt::LeftButton, Qt::LeftButton);
        SendMouse(viewport(), QEvent::MouseMove, QPointF(c.x, 200), Qt::NoButton, Qt::LeftButton);
        EXPECT_TRUE(view->IsAutoScrolling()) << c.name;
        EXPECT_EQ(view->auto_scroll_direction(), 3) << c.name;
        EXPECT_DOUBLE_EQ(view->auto_scroll_speed(), c.speed) << c.name;
        // Runs one timer step directly, by the slot's name, so the test doesn't depend on timing;
        // the method must stay invokable under that name.
        QMetaObject::invokeMethod(view.get(), "OnAutoScrollTimer");
        // The distance is rounded up, so even the slowest speed moves by at least one pixel.
        EXPECT_EQ(HorizontalValue(), 1000 + static_cast<int>(std::ceil(single * c.speed))) << c.name;
        SendMouse(viewport(), QEvent::MouseButtonRelease, QPointF(c.x, 200), Qt::LeftButton, Qt::NoButton);
        EXPECT_FALSE(view->IsAutoScrolling()) << c.name;
        // The release also puts the speed back to its minimum, so the next drag doesn't inherit
        // the old one.
        EXPECT_DOUBLE_EQ(view->auto_scroll_speed(), 0.02) << c.name;
    }
}

TEST_F(GraphicsViewTest, InsideTheEdgeBandTheLastSpeedStays) {
    const int right = viewport()->width();
    SendMouse(viewport(), QEvent::MouseButtonPress, QPointF(400, 200), Qt::LeftButton, Qt::LeftButton);
    SendMouse(viewport(), QEvent::MouseMove, QPointF(right + 150, 200), Qt::NoButton, Qt::LeftButton);
    // Five pixels inside the edge the scrolling goes on, and the speed of 0.5 from the earlier
    // move is kept and not worked out again. Only a move well inside the viewport stops it.
    SendMouse(viewport(), QEvent::MouseMove, QPointF(right - 5, 200), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(view->IsAutoScrolling());
    EXPECT_DOUBLE_EQ(view->auto_scroll_speed(), 0.5);
    SendMouse(viewport(), QEvent::MouseMove, QPointF(300, 200), Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(view->IsAutoScrolling());
}

TEST_F(GraphicsViewTest, OnlyTheLeftButtonAutoScrolls) {
    const int right = viewport()->width();
    for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        SendMouse(viewport(), QEvent::MouseButtonPress, QPointF(400, 200), button, button);
        SendMouse(viewport(), QEvent::MouseMove, QPointF(right + 150, 200), Qt::NoButton, button);
        EXPECT_FALSE(view->IsAutoScrolling()) << button;
        // Ends the drag before the next button is tried, so the rounds don't mix.
        SendMouse(viewport(), QEvent::MouseButtonRelease, QPointF(right + 150, 200), button, Qt::NoButton);
    }
}

TEST_F(GraphicsViewTest, MiddleDragPansWithoutReachingTheScene) {
    view->horizontalScrollBar()->setValue(1000);
    view->verticalScrollBar()->setValue(500);
    FixtureScene* scene = view->fixture_scene();
    Drag(viewport(), QPointF(400, 200), QPointF(300, 260), Qt::MiddleButton);
    // The content follows the pointer: left by 100 shows 100 more on the right; down by 60 shows 60 above.
    EXPECT_EQ(HorizontalValue(), 1100);
    EXPECT_EQ(view->verticalScrollBar()->value(), 440);
    // Scrolling replays the press to the scene as a hover move; the pointer's own move never arrives.
    EXPECT_FALSE(scene->move_screen_points.contains(viewport()->mapToGlobal(QPointF(300, 260))));
    // The press and the release do arrive at the scene; only the pointer's move between them is
    // held back.
    EXPECT_GE(scene->presses, 1);
    EXPECT_GE(scene->releases, 1);
}

TEST_F(GraphicsViewTest, PinchZoomsAroundTheViewportCentre) {
    view->horizontalScrollBar()->setValue(2000);
    const int centre = viewport()->width() / 2;
    const int anchor = view->GetScaleX()->SceneXToTick(ScaledXAxis::MapViewXToScene(view.get(), centre));
    // The gesture's value is added to 1, so 0.5 turns factor 1 into 1.5. Its position of (10, 10)
    // lies far from the centre, which shows that the position doesn't set the anchor.
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(10, 10),
                              QPointF(10, 10), QPointF(10, 10), 0.5, QPointF(), 0);
    QApplication::sendEvent(view.get(), &pinch);
    EXPECT_DOUBLE_EQ(view->GetScaleX()->factor(), 1.5);
    EXPECT_NEAR(view->TickViewX(anchor), centre, 1.0);

    QNativeGestureEvent rotate(Qt::RotateNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(),
                               QPointF(), QPointF(), 0.5, QPointF(), 0);
    // Carries the same value as the pinch but another gesture type. It is reported as not handled
    // and leaves the factor alone.
    EXPECT_FALSE(view->HandleZoomGesture(&rotate));
    EXPECT_DOUBLE_EQ(view->GetScaleX()->factor(), 1.5);
}

TEST_F(GraphicsViewTest, OverlayBarsMirrorTheNativeBarsAndWriteBack) {
    BaseScrollbar* horizontal = view->GetHorizontalBar();
    QScrollBar* native = view->horizontalScrollBar();
    native->setValue(1234);
    EXPECT_EQ(horizontal->value(), 1234);
    EXPECT_EQ(horizontal->maximum(), native->maximum());
    EXPECT_EQ(horizontal->pageStep(), native->pageStep());
    // The link works in both directions: the overlay bar follows the native one, and moving the
    // overlay bar scrolls the view.
    horizontal->setValue(50);
    EXPECT_EQ(native->value(), 50);

    // Geometry: 4 px inside the viewport edges, the vertical bar shown for a scene taller than it.
    const QMargins m = view->margins();
    BaseScrollbar* vertical = view->GetVerticalBar();
    EXPECT_TRUE(vertical->isVisible());
    // The length leaves out 4 px at each end and the 8 px of the vertical bar. With 800 px and no
    // side margins the bar runs from 4 to 788, where the vertical one begins, so they don't
    // overlap in the corner.
    EXPECT_EQ(horizontal->geometry(), QRect(m.left() + 4, view->height() - m.bottom() - 8 - 4,
                                            view->width() - m.left() - m.right() - 8 - 8, 8));
    EXPECT_EQ(vertical->geometry(),
              QRect(view->width() - m.right() - 8 - 4, m.top() + 4, 8, view->height() - m.top() - m.bottom() - 8 - 8));
}

TEST_F(GraphicsViewTest, ScrollTickToViewXPlacesTheTick) {
    view->GetScaleX()->set_scale_factor(2.5);
    // The tick lies at 48,000 * 0.1 * 2.5 = 12,000 px in the scene, so the view has to scroll to
    // about 11,880.
    view->ScrollTickToViewX(48000, 120);
    EXPECT_NEAR(view->TickViewX(48000), 120, 1.0);
}
