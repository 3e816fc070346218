/*
 * Checks the modal loading indicator and the ring spinner by their geometry, their state and the
 * pixels they paint. The indicator is stepped by hand or started and stopped, with its time-out
 * triggered directly instead of waiting the full 15 seconds. Its position comes from the reference
 * window held by the shared ScreenUtil, which the fixture clears after each test. The spinner
 * needs no fixture and is rendered into a transparent image.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <array>

#include "view/widget/screen_util.h"
#include "view/widget/zl_loading.h"
#include "view/widget/zl_spinner.h"

namespace zerlin::test {
namespace {

class ZLLoadingTest : public ::testing::Test {
protected:
    void TearDown() override {
        loading.StopLoading();
        ScreenUtil::GetInstance()->SetMainWidget(nullptr);
    }
    // Acts out an expiry without the wait. The timer is stopped first, as a single-shot timer is
    // when it fires, and the signal is invoked by name because QTimer::timeout is a private
    // signal.
    static void Fire(QTimer* timer) {
        timer->stop();
        QMetaObject::invokeMethod(timer, "timeout");
    }
    ZLLoading loading;
};

TEST_F(ZLLoadingTest, DotsRotateClockwiseFromTheLeftOne) {
    // The dots lie around (70, 70): 30 px away on the axes and 20 px in both directions on the
    // diagonals. Index 0 is the left dot and index 2 the top one.
    EXPECT_EQ(loading.dot_centres(), (std::array<QPoint, 8>{QPoint(40, 70), QPoint(50, 50), QPoint(70, 40),
                                                             QPoint(90, 50), QPoint(100, 70), QPoint(90, 90),
                                                             QPoint(70, 100), QPoint(50, 90)}));
    for (int i = 0; i < 3; ++i) {
        loading.Step();
    }
    // This is 1 to 8 shifted right by three places, so the radius 8 sits at index 2, the top dot.
    EXPECT_EQ(loading.dot_radii(), (std::array<int, 8>{6, 7, 8, 1, 2, 3, 4, 5}));

    // The largest dot is drawn at the top, 7 px right of its centre, over the dark backdrop.
    QImage image(loading.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    loading.render(&image);
    EXPECT_EQ(image.pixelColor(77, 40), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(77, 45), QColor(Qt::white));
    EXPECT_NEAR(image.pixelColor(20, 130).alpha(), 100, 2);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);  // rounded corner
}

TEST_F(ZLLoadingTest, StopsByItselfAfterFifteenSecondsAndALaterStopDoesNothing) {
    loading.StartLoading();
    ASSERT_TRUE(loading.isVisible());
    EXPECT_TRUE(loading.isModal());
    EXPECT_TRUE(loading.stop_timer()->isSingleShot());
    EXPECT_EQ(loading.stop_timer()->interval(), ZLLoading::kStopAfterMs);
    EXPECT_EQ(loading.animation_timer()->interval(), ZLLoading::kStepMs);

    // A second start while running neither restarts the count nor moves the indicator.
    QTest::qWait(30);
    loading.StartLoading();
    // At least 30 ms have passed since the first start. Had the second one restarted the count,
    // nearly the full time would remain and this bound would fail.
    EXPECT_LT(loading.stop_timer()->remainingTime(), ZLLoading::kStopAfterMs - 20);

    Fire(loading.stop_timer());  // 15 s after the start
    EXPECT_FALSE(loading.isVisible());
    EXPECT_FALSE(loading.animation_timer()->isActive());
    // Kept to show that neither the extra stop nor the next start resets the rotation.
    const auto radii = loading.dot_radii();
    loading.StopLoading();  // at 20 s
    EXPECT_FALSE(loading.isVisible());
    EXPECT_FALSE(loading.stop_timer()->isActive());

    // The next run goes on from where the dots stopped.
    loading.StartLoading();
    EXPECT_EQ(loading.dot_radii(), radii);
}

TEST_F(ZLLoadingTest, OpensCentredOnTheReferenceWindowOrAtTheTopLeft) {
    loading.StartLoading();
    // With no reference window registered, the indicator falls back to the screen origin.
    EXPECT_EQ(loading.pos(), QPoint(0, 0));
    loading.StopLoading();

    QWidget reference;
    reference.setGeometry(100, 200, 400, 300);
    ScreenUtil::GetInstance()->SetMainWidget(&reference);
    loading.StartLoading();
    EXPECT_EQ(loading.pos(), ScreenUtil::GetInstance()->GetCenterPos(150, 150));
    // Half the window less half the 150 px indicator: 200 - 75 = 125 across and 150 - 75 = 75 down
    // from its corner.
    EXPECT_EQ(loading.pos(), QPoint(reference.x() + 200 - 75, reference.y() + 150 - 75));
}

TEST(ZLSpinnerTest, DrawsAThreeQuarterRingScaledIntoItsShorterSide) {
    ZLSpinner spinner;
    spinner.resize(100, 40);
    QImage image(spinner.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // DrawWindowBackground is left out, so unpainted pixels stay transparent and the alpha checks
    // below can tell ring from gap.
    spinner.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Scale 0.2 about (50, 20): outer radius 8, inner 6; the quarter from 6 to 3 o'clock is open.
    EXPECT_GT(image.pixelColor(50 - 7, 20).alpha(), 200);  // 9 o'clock
    EXPECT_GT(image.pixelColor(50, 20 - 7).alpha(), 200);  // 12 o'clock
    EXPECT_EQ(image.pixelColor(50, 20).alpha(), 0);        // the hole
    // (5, 5) from the centre is about 7.1 px away, between the radii 6 and 8, so the pixel is
    // clear because of the gap and not because it misses the ring.
    EXPECT_EQ(image.pixelColor(55, 25).alpha(), 0);        // the open quarter
    EXPECT_EQ(image.pixelColor(50, 20 - 12).alpha(), 0);   // outside

    for (int i = 0; i < 359; ++i) {
        spinner.refresh();
    }
    // One degree per refresh: 359 calls reach 359, and the next one wraps to 0 instead of giving
    // 360.
    EXPECT_EQ(spinner.angle(), 359);
    spinner.refresh();
    EXPECT_EQ(spinner.angle(), 0);
}

}  // namespace
}  // namespace zerlin::test
