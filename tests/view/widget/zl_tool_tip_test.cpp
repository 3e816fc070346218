/*
 * Drives a hover tip with synthetic mouse events and checks when it shows, where it sits, how it
 * fades and when it goes. The fixture puts a small child widget in a real window and attaches a
 * tiper to it; its tests send moves, presses and leaves straight to that child and then read the
 * tip's state. Qt delivers these events synchronously, so a check can follow the event at once.
 * Placement, label visibility and opacity are tested without the fixture.
 */
#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "view/widget/zl_tool_tip.h"
#include "view/widget/zl_tool_tiper.h"

using namespace zerlin;

namespace {

// The one button serves as both the changed button and the held buttons, so a plain move carries
// none. The event can live on the stack because sendEvent does not take ownership.
void Send(QWidget* target, QEvent::Type type, QPointF pos, Qt::MouseButton button = Qt::NoButton) {
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

void Move(QWidget* target, QPointF pos) { Send(target, QEvent::MouseMove, pos); }

void Leave(QWidget* target) {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(target, &leave);
}

// A 40 x 30 target in a window whose top-left corner is at global (200, 100).
class ToolTiperTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, so no test reads global coordinates
    // from a window that never appeared.
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->setGeometry(200, 100, 300, 200);
        target = new QWidget(window.get());
        target->setGeometry(0, 0, 40, 30);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // The fixed height of 24 takes fonts out of the arithmetic: the expected top is then 100 + 24
    // + 3 = 127.
    ZLToolTiper* Attach(int style, const QString& key_text = QStringLiteral("空格")) {
        auto* tiper = new ZLToolTiper(target, style, QStringLiteral("播放/暂停"), key_text);
        tiper->tip()->setFixedHeight(24);
        return tiper;
    }

    std::unique_ptr<QWidget> window;
    // Owned by the window as its Qt child, so a test need not delete it.
    QWidget* target = nullptr;
};

}  // namespace

TEST(ToolTipPlacementTest, TipIsCentredUnderTheAnchorItsHeightPlusThreeBelowTheTop) {
    QWidget tip;
    tip.resize(60, 24);
    // x is 100 + (40 - 60) / 2 = 90 and y is 100 + 24 + 3 = 127. The anchor's own height of 30
    // plays no part, so this tip covers the anchor's last three rows.
    ZLToolTiper::PlaceTip(&tip, QRect(100, 100, 40, 30));
    EXPECT_EQ(tip.pos(), QPoint(90, 127));
}

TEST_F(ToolTiperTest, StyleZeroShowsOnTheFirstMoveStaysPutAndHidesOnLeaveAndAfterTenSeconds) {
    ZLToolTiper* tiper = Attach(0);
    ZLToolTip* tip = tiper->tip();
    EXPECT_TRUE(target->hasMouseTracking());
    EXPECT_FALSE(tip->isVisible());
    // A window system may place the window elsewhere; stop here rather than fail on the geometry
    // below.
    ASSERT_EQ(target->mapToGlobal(QPoint(0, 0)).y(), 100);

    Move(target, QPointF(10.4, 10.6));
    ASSERT_TRUE(tip->isVisible());
    EXPECT_DOUBLE_EQ(tip->GetOpacity(), 1.0);
    EXPECT_EQ(tip->geometry().top(), 127);
    // Comparing centres keeps the tip's text-dependent width out of the check.
    EXPECT_EQ(tip->geometry().center().x(), QRect(200, 100, 40, 30).center().x());
    EXPECT_TRUE(tip->hide_timer()->isActive());
    EXPECT_EQ(tip->hide_timer()->interval(), 10000);
    EXPECT_TRUE(tip->hide_timer()->isSingleShot());

    // A later move does not move the tip, even when the target moved meanwhile.
    const QPoint shown_at = tip->pos();
    // If the tip were placed anew on a later move, it would now follow the target 50 to the right
    // and 20 down.
    target->move(50, 20);
    Move(target, QPointF(20, 20));
    EXPECT_EQ(tip->pos(), shown_at);

    // A press on the target leaves a style-0 tip up.
    Send(target, QEvent::MouseButtonPress, QPointF(20, 20), Qt::LeftButton);
    EXPECT_TRUE(tip->isVisible());

    // The hide timer's end with the pointer still inside; the next move brings the tip back.
    tip->HideTip();
    // HideTip was called directly to avoid waiting out the 10000 ms.
    EXPECT_FALSE(tip->isVisible());
    Move(target, QPointF(21, 20));
    EXPECT_TRUE(tip->isVisible());
    EXPECT_TRUE(tip->hide_timer()->isActive());

    Leave(target);
    EXPECT_FALSE(tip->isVisible());
}

TEST_F(ToolTiperTest, HitTestLimitsTheTipToPartOfTheTarget) {
    ZLToolTiper* tiper = Attach(0);
    tiper->SetHitTest([](QWidget*, const QPoint& p) { return p.x() < 20; });
    Move(target, QPointF(25, 5));
    EXPECT_FALSE(tiper->tip()->isVisible());
    Move(target, QPointF(5, 5));
    EXPECT_TRUE(tiper->tip()->isVisible());
    // 19.5 rounds away from zero to 20, outside the part.
    Move(target, QPointF(19.5, 5));
    // The tip was up from the move to x = 5, so this also shows that moving out of the part hides
    // it without a Leave event.
    EXPECT_FALSE(tiper->tip()->isVisible());
}

TEST_F(ToolTiperTest, StyleOnePressHidesTheTipUntilThePointerLeavesAndComesBack) {
    ZLToolTiper* tiper = Attach(1);
    ZLToolTip* tip = tiper->tip();
    Move(target, QPointF(5, 5));
    ASSERT_TRUE(tip->isVisible());

    Send(target, QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton);
    EXPECT_FALSE(tip->isVisible());
    // The pointer is still inside the target, so the press keeps the tip suppressed; only the
    // Leave below ends that.
    Move(target, QPointF(6, 6));
    EXPECT_FALSE(tip->isVisible());

    Leave(target);
    Move(target, QPointF(6, 6));
    EXPECT_TRUE(tip->isVisible());
}

TEST_F(ToolTiperTest, OtherStylesFadeInLateOverEighteenHundredMilliseconds) {
    ZLToolTiper* tiper = Attach(2);
    ZLToolTip* tip = tiper->tip();
    Move(target, QPointF(5, 5));
    ASSERT_TRUE(tip->isVisible());
    QPropertyAnimation* fade = tip->animation();
    EXPECT_EQ(fade->state(), QAbstractAnimation::Running);
    EXPECT_EQ(fade->duration(), 1800);

    struct Case {
        int ms;
        double low;
        double high;
    };
    // OutSine over the whole run reaches the 5/6 step only at about 1129 ms.
    for (const Case& c : {Case{0, 0.0, 0.0}, Case{1100, 0.0, 0.0}, Case{1500, 0.3, 0.95}, Case{1800, 1.0, 1.0}}) {
        // Setting the time by hand samples the fade without waiting. Equal bounds pin an exact
        // value; at 1500 ms the eased progress is sin(75°), about 0.966 and past 5/6, so the
        // opacity is already on its way up.
        fade->setCurrentTime(c.ms);
        EXPECT_GE(tip->GetOpacity(), c.low) << c.ms;
        EXPECT_LE(tip->GetOpacity(), c.high) << c.ms;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(tip->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), tip->GetOpacity());

    tip->HideTip();
    EXPECT_EQ(fade->state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(tip->GetOpacity(), 1.0);
}

TEST(ToolTipTest, KeyLabelOnlyWithAKeyTextAndAClickOnTheTipHidesIt) {
    ZLToolTip bare(0, QStringLiteral("停止"), QString());
    // Asks isHidden because neither tip has been shown yet: isVisible would be false for both
    // labels, whatever their own state.
    EXPECT_TRUE(bare.key_label()->isHidden());
    ZLToolTip keyed(0, QStringLiteral("播放/暂停"), QStringLiteral("空格"));
    EXPECT_FALSE(keyed.key_label()->isHidden());
    keyed.SetKeyText(QString());
    EXPECT_TRUE(keyed.key_label()->isHidden());

    keyed.ShowTip();
    ASSERT_TRUE(keyed.isVisible());
    QTest::mouseClick(&keyed, Qt::LeftButton);
    EXPECT_FALSE(keyed.isVisible());
}

TEST(ToolTipTest, SetOpacityNotifiesOnlyARealChange) {
    ZLToolTip tip(0, QStringLiteral("循环"), QString());
    QSignalSpy changed(&tip, &ZLToolTip::opacityChanged);
    // The tip starts at 1.0, and a difference of 1e-14 has to count as equal; a plain != would
    // emit here.
    tip.SetOpacity(1.0 + 1e-14);
    EXPECT_EQ(changed.count(), 0);
    tip.SetOpacity(0.5);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_DOUBLE_EQ(changed.at(0).at(0).toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(tip.property("opacity").toDouble(), 0.5);
}

TEST_F(ToolTiperTest, TipWindowGoesWithItsTarget) {
    QPointer<ZLToolTip> tip = Attach(0)->tip();
    // Without a parent the tip is outside the target's object tree, so deleting the target does
    // not by itself delete the tip.
    EXPECT_EQ(tip->parent(), nullptr);
    delete target;
    target = nullptr;
    // No event loop runs here, so a deletion requested with deleteLater stays pending until this
    // call flushes it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(tip.isNull());
}
