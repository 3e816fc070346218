// The log monitor's channel and window, and the log centre's task-service override.
#include <gtest/gtest.h>

#include <QMetaType>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include <atomic>
#include <thread>

#include "center/log_center.h"
#include "view/widget/app_log_monitor_widget.h"
#include "view/widget/app_monitor_control.h"

namespace {

using zerlin::AppLogMonitorWidget;
using zerlin::AppMonitorControl;
using zerlin::LogCenter;

// Sends messages through the monitor control's signal, from another thread and from its own, and
// reads what arrives in the log window's text box. The window tests then append directly, to pin
// down when old text is cleared and that the view follows the newest line. The log centre tests
// set, read and clear one address, the last of them from two threads at once. Messages sent across
// threads show up once the receiving thread runs its event loop, so those checks must wait.
TEST(AppMonitorControl, MessagesFromAnotherThreadReachTheLogWindow) {
    AppMonitorControl control;
    const QMetaType registered = QMetaType::fromName("zerlin::AppMonitorControl::MONITOR_TYPE");
    ASSERT_TRUE(registered.isValid());
    EXPECT_EQ(registered, QMetaType::fromType<AppMonitorControl::MONITOR_TYPE>());

    AppLogMonitorWidget* log_window = control.window(AppMonitorControl::MONITOR_LOG);
    ASSERT_NE(log_window, nullptr);
    EXPECT_FALSE(log_window->isVisible());

    // The emitting thread is not the one the control lives in, so the message is posted as an
    // event. Joining at once means the emit is over before the next check.
    std::thread sender([&] { emit control.notifyWidgetMsg(AppMonitorControl::MONITOR_LOG, QStringLiteral("from afar")); });
    sender.join();
    EXPECT_TRUE(log_window->log_text()->toPlainText().isEmpty());  // queued, not yet delivered
    // Waiting this way runs the event loop, which delivers the queued message.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log_window->log_text()->toPlainText().isEmpty(); }, 5000));
    EXPECT_EQ(log_window->log_text()->toPlainText(), QStringLiteral("from afar\n"));

    // Another kind gets an entry without a window and shows nothing anywhere.
    const auto other = static_cast<AppMonitorControl::MONITOR_TYPE>(1);
    EXPECT_FALSE(control.has_entry(other));
    // Emitted on the control's own thread, so the slot has run by the time emit returns and the
    // checks need no wait.
    emit control.notifyWidgetMsg(other, QStringLiteral("nobody"));
    EXPECT_TRUE(control.has_entry(other));
    EXPECT_EQ(control.window(other), nullptr);
    EXPECT_EQ(log_window->log_text()->toPlainText(), QStringLiteral("from afar\n"));
}

TEST(AppLogMonitorWidget, IsReadOnlyWithItsFormNames) {
    AppLogMonitorWidget window;
    EXPECT_EQ(window.objectName(), QStringLiteral("zerlin__AppLogMonitorWidget"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("AppLogMonitorWidget"));
    EXPECT_EQ(window.minimumSize(), QSize(540, 700));
    EXPECT_EQ(window.findChild<QPlainTextEdit*>(QStringLiteral("log_text")), window.log_text());
    EXPECT_TRUE(window.log_text()->isReadOnly());
}

struct KeepCase {
    int held;          // characters in the log before the append
    bool kept;         // whether they survive it
};

// The length that counts is that of the text already there, not of the text with the new message.
// With 4096 held, the log may grow to 4096 + 7 = 4103 characters; with 4097 held the old text goes
// and the new line stays.
TEST(AppLogMonitorWidget, ClearsOnlyPastFourThousandNinetySixCharacters) {
    for (const KeepCase c : {KeepCase{4095, true}, KeepCase{4096, true}, KeepCase{4097, false}}) {
        AppLogMonitorWidget window;
        const QString old_text(c.held, QLatin1Char('a'));
        window.log_text()->setPlainText(old_text);
        window.AppendMessage(QStringLiteral("newest"));
        EXPECT_EQ(window.log_text()->toPlainText(),
                  (c.kept ? old_text : QString()) + QStringLiteral("newest\n"))
            << c.held;
    }
}

TEST(AppLogMonitorWidget, EveryAppendShowsTheLastLineAndLeavesTheOldTextAlone) {
    AppLogMonitorWidget window;
    window.show();
    // The scroll bar gets its range from the laid-out text and the size of the view, so the window
    // has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QPlainTextEdit* edit = window.log_text();
    for (int i = 0; i < 120; ++i) {
        window.AppendMessage(QStringLiteral("line %1").arg(i));
    }
    QScrollBar* bar = edit->verticalScrollBar();
    // With a range of zero the next check would hold without any scrolling.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    // The user scrolled up and selected the first line.
    bar->setValue(0);
    QTextCursor selection = edit->textCursor();
    selection.setPosition(0);
    selection.setPosition(6, QTextCursor::KeepAnchor);
    edit->setTextCursor(selection);
    window.AppendMessage(QStringLiteral("line 120"));
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(edit->textCursor().atEnd());
    EXPECT_TRUE(edit->toPlainText().startsWith(QStringLiteral("line 0\nline 1\n")));
    EXPECT_TRUE(edit->toPlainText().endsWith(QStringLiteral("line 119\nline 120\n")));
}

TEST(LogCenter, AnEmptyOverrideRemovesIt) {
    LogCenter center;
    EXPECT_TRUE(center.GetTaskServiceUrl().isEmpty());
    center.SetTaskServiceUrl(QStringLiteral("http://127.0.0.1:9/utils/"));
    EXPECT_EQ(center.GetTaskServiceUrl(), QStringLiteral("http://127.0.0.1:9/utils/"));
    // While an override is set, the address in use is the override itself.
    EXPECT_EQ(center.TaskServiceAddress(), center.GetTaskServiceUrl());
    center.SetTaskServiceUrl(QString());
    EXPECT_TRUE(center.GetTaskServiceUrl().isEmpty());
}

// The menu writes on the GUI thread while the network provider's thread reads (run under
// ThreadSanitizer).
TEST(LogCenter, OverrideReadWhileItIsWritten) {
    LogCenter center;
    const QString a = QStringLiteral("http://127.0.0.1:1/utils/");
    const QString b = QStringLiteral("http://127.0.0.1:2/utils/");
    std::atomic<bool> stop{false};
    // Counted in the reader and checked after the join, so a bad read does not end the loop early.
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const QString seen = center.GetTaskServiceUrl();
            // Empty is a proper value here: it is what the reader sees before the first write and
            // after each third one.
            if (!seen.isEmpty() && seen != a && seen != b) {
                torn.fetch_add(1);
            }
        }
    });
    for (int i = 0; i < 2000; ++i) {
        center.SetTaskServiceUrl(i % 3 == 0 ? a : (i % 3 == 1 ? b : QString()));
    }
    stop.store(true);
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

}  // namespace
