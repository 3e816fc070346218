/*
 * Exercises the toast, which shows one text at a time and keeps further texts waiting in order. A
 * shown text fades in, stays for a time that depends on its length, then fades out, and the end of
 * that fade brings up the next one. The close button skips the fade-out, while CloseToast() hides
 * the toast and leaves the queue alone. Tests that need a clean toast midway destroy the
 * singleton, and the next access builds a new one. Positions come from the window registered with
 * ScreenUtil.
 */
#include "view/widget/zl_toast.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <utility>

#include "view/widget/screen_util.h"

using zerlin::ScreenUtil;
using zerlin::ZLToast;

namespace {

// Each test gets its own toast; the singletons are destroyed while the application still exists.
class ZLToastTest : public ::testing::Test {
protected:
    void TearDown() override {
        zerlin::Singleton<ZLToast>::DestroyInstance();
        zerlin::Singleton<ScreenUtil>::DestroyInstance();
    }
    // Fetched anew on each call, so after DestroyInstance() the next use creates a fresh toast and
    // no stale reference is kept.
    ZLToast& toast() { return *ZLToast::GetInstance(); }
    // Looked up by type alone, so this relies on the display timer being the first QTimer found
    // under the toast.
    QTimer* display_timer() { return toast().findChild<QTimer*>(); }
    QLabel* text_label() { return toast().findChild<QLabel*>(QStringLiteral("content_text")); }
    // The fades running now.
    QList<QPointer<QPropertyAnimation>> RunningFades() {
        // Guarded pointers, because a fade that stops deletes itself and would leave a plain
        // pointer dangling.
        QList<QPointer<QPropertyAnimation>> running;
        for (QPropertyAnimation* fade : toast().findChildren<QPropertyAnimation*>()) {
            if (fade->state() == QAbstractAnimation::Running) {
                running.append(fade);
            }
        }
        return running;
    }
    // Waits until each fade running now has ended (a stopped one deletes itself).
    void WaitForTheRunningFades() {
        // A snapshot: fades that start during the wait are not waited for.
        const QList<QPointer<QPropertyAnimation>> fades = RunningFades();
        // Fails if nothing is running, since all_of() on an empty list would succeed at once. A
        // fatal assertion leaves this helper but not the calling test.
        ASSERT_FALSE(fades.isEmpty());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // A null pointer means that the fade has ended and deleted itself, so it counts as
                // finished.
                return std::all_of(fades.begin(), fades.end(), [](const QPointer<QPropertyAnimation>& fade) {
                    return fade.isNull() || fade->state() == QAbstractAnimation::Stopped;
                });
            },
            kCapMs));
    }
    // Only a fault waits this long.
    static constexpr int kCapMs = 60000;
};

}  // namespace

TEST_F(ZLToastTest, WaitingTextsAreShownInOrderAfterTheFadeOutAndDuplicatesDropped) {
    toast().ShowToast(0, QStringLiteral("first"));
    toast().ShowToast(1, QStringLiteral("second"));
    toast().ShowToast(3, QStringLiteral("second"));  // same text as a waiting one, other type
    toast().ShowToast(1, QStringLiteral("first"));   // same text as the one on screen
    EXPECT_EQ(toast().CurrentText(), QStringLiteral("first"));
    // Duplicates are judged by text alone, against both the waiting texts and the one on screen.
    // Of four calls, one text is shown and one waits.
    EXPECT_EQ(toast().PendingCount(), 1);

    // This starts the fade-out and returns, so the old text stays current until the event loop has
    // run the animation.
    toast().dismiss();
    EXPECT_EQ(toast().CurrentText(), QStringLiteral("first")) << "still fading out";
    toast().ShowToast(2, QStringLiteral("first"));  // the fading text is still the one on screen
    EXPECT_EQ(toast().PendingCount(), 1);
    // The end of the fade-out brings up the waiting text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return toast().CurrentText() == QStringLiteral("second"); }, kCapMs));
    EXPECT_EQ(toast().PendingCount(), 0);
    EXPECT_TRUE(toast().isVisible());
    toast().dismiss();
    // With nothing waiting, the end of this fade-out leaves the toast idle and hidden.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toast().IsBusy(); }, kCapMs));
    EXPECT_FALSE(toast().isVisible());
}

TEST_F(ZLToastTest, RemovesLowerCaseGrpcAndIgnoresEmptyTexts) {
    toast().ShowToast(3, QString());
    EXPECT_FALSE(toast().IsBusy());
    toast().ShowToast(3, QStringLiteral("grpc error GRPC"));
    // The removal is case-sensitive and does not trim: "GRPC" stays, and so does the space that
    // followed "grpc".
    EXPECT_EQ(toast().CurrentText(), QStringLiteral(" error GRPC"));
}

TEST_F(ZLToastTest, DisplayTimeGrowsWithTheShownLength) {
    // The length counts after "grpc" is removed: 13 characters shown as 9.
    const std::pair<QString, int> cases[] = {
        {QString(9, QLatin1Char('x')), 1500},           {QString(10, QLatin1Char('x')), 2250},
        {QString(19, QLatin1Char('x')), 2250},          {QString(20, QLatin1Char('x')), 3000},
        {QStringLiteral("grpcxxxxxxxxx"), 1500},
    };
    // The time starts at 1500 ms and gains 750 ms for each full ten characters: 9 gives 1500, 10
    // and 19 give 2250, 20 gives 3000.
    for (const auto& [text, ms] : cases) {
        toast().ShowToast(1, text);
        ASSERT_TRUE(display_timer()->isActive()) << text.toStdString();
        EXPECT_EQ(display_timer()->interval(), ms) << text.size() << " characters";
        // Without a fresh toast the next text would queue behind this one, and the timer would
        // still show the old interval.
        zerlin::Singleton<ZLToast>::DestroyInstance();
    }
}

TEST_F(ZLToastTest, IconFollowsTheType) {
    // The image is taken before the toast is destroyed. QImage shares its data by reference count,
    // so the copy outlives the label.
    auto icon_of = [this](int type) {
        toast().ShowToast(type, QStringLiteral("text"));
        const QImage image = toast().findChild<QLabel*>(QStringLiteral("tips_img"))->pixmap().toImage();
        zerlin::Singleton<ZLToast>::DestroyInstance();
        return image;
    };
    const QImage success = icon_of(0);
    const QImage info = icon_of(1);
    const QImage error = icon_of(3);
    ASSERT_FALSE(success.isNull()) << "the icons are built in";
    ASSERT_FALSE(info.isNull());
    ASSERT_FALSE(error.isNull());
    EXPECT_NE(success, info);
    EXPECT_NE(success, error);
    EXPECT_NE(info, error);
    // Type 2 shares the icon of type 0, and a type outside the known ones, such as 7, shows none.
    EXPECT_EQ(icon_of(2), success);
    EXPECT_TRUE(icon_of(7).isNull());
}

TEST_F(ZLToastTest, TextLabelIsAsWideAsTheTextPlusFiveUpTo480) {
    // Measured with the font the label is expected to use; with another font the widths below
    // would not agree.
    const QFontMetrics metrics(QFont(QStringLiteral("Microsoft YaHei"), 14));
    const QString short_text = QStringLiteral("保存成功");
    toast().ShowToast(0, short_text);
    EXPECT_EQ(text_label()->width(), metrics.boundingRect(short_text).width() + 5);
    EXPECT_EQ(toast().size(), toast().findChild<QWidget*>(QStringLiteral("frame"))->size());

    zerlin::Singleton<ZLToast>::DestroyInstance();
    QString long_text = QStringLiteral("渲染服务暂时无法连接");
    // The text grows until it measures wider than the limit, so the test holds whatever widths the
    // installed font gives.
    while (metrics.boundingRect(long_text).width() <= ZLToast::kMaxTextWidth) {
        long_text += QStringLiteral("，请稍后再试");
    }
    toast().ShowToast(3, long_text);
    EXPECT_EQ(text_label()->width(), ZLToast::kMaxTextWidth) << "a longer text wraps";
}

TEST_F(ZLToastTest, CloseButtonShowsTheFirstWaitingTextAtOnce) {
    toast().ShowToast(0, QStringLiteral("one"));
    toast().ShowToast(0, QStringLiteral("two"));
    toast().ShowToast(0, QStringLiteral("three"));
    QTest::mouseClick(toast().findChild<QPushButton*>(QStringLiteral("close_bt")), Qt::LeftButton);
    // Read right after the click, with no wait for a fade, so the change has to happen inside the
    // click handler.
    EXPECT_EQ(toast().CurrentText(), QStringLiteral("two"));
    EXPECT_EQ(toast().PendingCount(), 1);
    EXPECT_TRUE(toast().isVisible());
}

// The close button during a fade-out shows the next text; the old fade-out's end must not hide it.
TEST_F(ZLToastTest, EndOfASupersededFadeOutLeavesTheNextTextShown) {
    toast().ShowToast(0, QStringLiteral("one"));
    toast().ShowToast(0, QStringLiteral("two"));
    toast().ShowToast(0, QStringLiteral("three"));
    // Puts "one" into its fade-out, so that the click below arrives while that animation is still
    // running.
    toast().dismiss();
    QTest::mouseClick(toast().findChild<QPushButton*>(QStringLiteral("close_bt")), Qt::LeftButton);
    ASSERT_EQ(toast().CurrentText(), QStringLiteral("two"));
    // The fade-in of "two" began after the superseded fade-out and lasts as long: the old one's end,
    // had it still come, would have come first.
    WaitForTheRunningFades();
    // If the end of the old fade-out were still handled, it would have moved on to "three" or
    // hidden the toast by now.
    EXPECT_EQ(toast().CurrentText(), QStringLiteral("two"));
    EXPECT_TRUE(toast().isVisible());
    EXPECT_EQ(toast().PendingCount(), 1) << "\"three\" still waits its turn";
}

TEST_F(ZLToastTest, CloseToastDuringTheFadeInStopsEverything) {
    toast().ShowToast(0, QStringLiteral("one"));
    toast().ShowToast(0, QStringLiteral("two"));
    // No events are processed after ShowToast(), so the fade-in is still under way at this point.
    toast().CloseToast();
    EXPECT_FALSE(toast().isVisible());
    EXPECT_FALSE(display_timer()->isActive()) << "no time-out is left to bring up the waiting text";
    EXPECT_TRUE(RunningFades().isEmpty()) << "nor a fade whose end would";
    // Delivers anything already queued, in case a posted call would show the toast again.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(toast().isVisible());
    // Closing does not empty the queue: "two" is still waiting, but nothing is left running that
    // would show it.
    EXPECT_EQ(toast().PendingCount(), 1);
}

TEST_F(ZLToastTest, IsPlacedThreeQuartersDownTheRegisteredWindow) {
    toast().ShowToast(1, QStringLiteral("before any window"));
    // Without a registered window the position falls back to the origin.
    EXPECT_EQ(toast().pos(), QPoint(0, 0));
    zerlin::Singleton<ZLToast>::DestroyInstance();

    QWidget window;
    // Odd sizes make the rounding visible: exact division would give other positions than integer
    // division.
    window.setGeometry(100, 50, 801, 603);
    ScreenUtil::GetInstance()->SetMainWidget(&window);
    const QPoint origin = window.pos();
    // Integer halves and quarters: 801 / 2 = 400, 603 / 4 * 3 = 450.
    EXPECT_EQ(ScreenUtil::GetInstance()->GetToastPos(97, 41), origin + QPoint(400 - 48, 450 - 20));
    // Centring uses half the height, 603 / 2 = 301, less half the toast, 41 / 2 = 20, so the
    // offset is (352, 281). The toast position above gives (352, 430).
    EXPECT_EQ(ScreenUtil::GetInstance()->GetCenterPos(97, 41), origin + QPoint(400 - 48, 301 - 20));
    toast().ShowToast(1, QStringLiteral("after"));
    // The toast's size follows its text, so the expected position is computed from the size it has
    // now.
    EXPECT_EQ(toast().pos(), ScreenUtil::GetInstance()->GetToastPos(toast().width(), toast().height()));
}

TEST_F(ZLToastTest, ADestroyedReferenceWindowReadsAsNone) {
    auto window = std::make_unique<QWidget>();
    window->setGeometry(100, 50, 800, 600);
    ScreenUtil::GetInstance()->SetMainWidget(window.get());
    // The window is destroyed while still registered, and ScreenUtil must report null afterwards
    // instead of a dangling pointer.
    window.reset();
    EXPECT_EQ(ScreenUtil::GetInstance()->GetMainWidget(), nullptr);
    EXPECT_EQ(ScreenUtil::GetInstance()->GetToastPos(10, 10), QPoint(0, 0));
}
