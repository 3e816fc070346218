/*
 * Checks that the waiter calls back once, after the windows on show have been drawn, and then
 * deletes itself. With no window it calls on a later loop turn, and deleting it or its parent
 * first cancels the call.
 */
#include "common/first_frame_waiter.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <chrono>

namespace zerlin {
namespace {

using namespace std::chrono_literals;

class PaintCountingWidget final : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST(FirstFrameWaiterTest, CallsBackOnceAfterTheShownWindowsHaveBeenPainted) {
    PaintCountingWidget first;
    PaintCountingWidget second;
    first.show();
    second.show();
    int calls = 0;
    int paints_at_call = 0;
    // The pointer turns null when the waiter is deleted. The test never deletes it, so a null at
    // the end means it did so itself.
    QPointer<FirstFrameWaiter> waiter = new FirstFrameWaiter(
        [&] {
            ++calls;
            // The smaller count is taken at the moment of the call, so one undrawn window is
            // enough to make it 0.
            paints_at_call = std::min(first.paints, second.paints);
        },
        60s);
    // The waiter's own limit is 60 seconds and this wait ends after 10, so running out of time
    // cannot be what made the call.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 10000));
    EXPECT_GE(paints_at_call, 1) << "called back before both windows were drawn";
    EXPECT_TRUE(first.windowHandle()->isExposed());
    EXPECT_TRUE(second.windowHandle()->isExposed());
    // Later loop turns and exposures do not call again, and the waiter has gone.
    second.hide();
    second.show();
    QTest::qWait(50);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(waiter.isNull());
}

TEST(FirstFrameWaiterTest, WithNoWindowShownTheFirstLoopTurnCallsBack) {
    bool called = false;
    new FirstFrameWaiter([&] { called = true; }, 60s);
    EXPECT_FALSE(called) << "never from inside the constructor";
    EXPECT_TRUE(QTest::qWaitFor([&] { return called; }, 10000));
}

TEST(FirstFrameWaiterTest, DeletingTheWaiterOrItsParentCancelsTheCall) {
    bool called = false;
    delete new FirstFrameWaiter([&] { called = true; }, 10ms);
    {
        QObject parent;
        new FirstFrameWaiter([&] { called = true; }, 10ms, &parent);
    }
    QTest::qWait(100);  // past both longest waits
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace zerlin
