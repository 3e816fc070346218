/*
 * Exercises two widgets of the main window and reads their state back. The dock title bar is bound
 * to a real dock in a shown window, because visibility, floating and mouse clicks depend on it.
 * The log view is fed through its receiving slot without being shown, and its text is compared
 * after appending, after passing the limit and exactly at the limit.
 */
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "view/main/dock_tool_bar.h"
#include "view/main/logcat_rendering_widget.h"

namespace zerlin::test {
namespace {

TEST(DockToolBarTest, ShowsTheDockTitleAndItsCloseButtonHidesTheDock) {
    QMainWindow window;
    auto* dock = new QDockWidget(QStringLiteral("历史记录"), &window);
    window.addDockWidget(Qt::RightDockWidgetArea, dock);
    auto* bar = new DockToolBar(dock);
    bar->BindDock(dock);
    dock->setTitleBarWidget(bar);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(bar->objectName(), QStringLiteral("zerlin__DockToolBar"));
    EXPECT_EQ(bar->height(), 30);
    EXPECT_EQ(bar->title()->text(), QStringLiteral("历史记录"));
    EXPECT_FALSE(bar->dock_btn()->isVisible());
    EXPECT_EQ(bar->close_btn()->size(), QSize(20, 20));

    // The hidden float button still toggles floating when clicked.
    bar->dock_btn()->click();
    EXPECT_TRUE(dock->isFloating());
    bar->dock_btn()->click();
    EXPECT_FALSE(dock->isFloating());

    // The dock is confirmed visible again after floating and returning, so that only the click on
    // the close button can account for the later false.
    ASSERT_TRUE(dock->isVisible());
    QTest::mouseClick(bar->close_btn(), Qt::LeftButton);
    EXPECT_FALSE(dock->isVisible());
}

TEST(LogcatRenderingWidgetTest, AppendsLinesAndClearsWhatGrewPastTheLimit) {
    LogcatRenderingWidget log;
    EXPECT_EQ(log.objectName(), QStringLiteral("zerlin__LogcatRenderingWidget"));
    EXPECT_TRUE(log.logcat_et()->isReadOnly());
    log.SlReceiveRenderingLog(QStringLiteral("LOG_CAT_RENDERING one"));
    log.SlReceiveRenderingLog(QStringLiteral("LOG_CAT_RENDERING two"));
    EXPECT_EQ(log.logcat_et()->toPlainText(),
              QStringLiteral("LOG_CAT_RENDERING one\nLOG_CAT_RENDERING two\n"));

    // The text is set directly, past the slot, so 5000 characters stand there until the next line
    // arrives and finds them over the limit.
    log.logcat_et()->setPlainText(QString(5000, QLatin1Char('x')));
    log.SlReceiveRenderingLog(QStringLiteral("fresh"));
    EXPECT_EQ(log.logcat_et()->toPlainText(), QStringLiteral("fresh\n"));
    EXPECT_EQ(log.logcat_et()->verticalScrollBar()->value(), log.logcat_et()->verticalScrollBar()->maximum());

    // At the limit nothing is cleared yet.
    log.logcat_et()->setPlainText(QString(LogcatRenderingWidget::kMaxChars, QLatin1Char('y')));
    log.SlReceiveRenderingLog(QStringLiteral("kept"));
    // The 5 is the four letters of "kept" plus the newline that the slot appends.
    EXPECT_EQ(log.logcat_et()->toPlainText().size(), LogcatRenderingWidget::kMaxChars + 5);
}

}  // namespace
}  // namespace zerlin::test
