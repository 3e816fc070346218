/*
 * Collects log lines in a read-only text box that follows the newest output. The constructor
 * builds the box inside a styled panel; after that all work happens in the slot, which trims,
 * inserts, then scrolls.
 */
#include "view/main/logcat_rendering_widget.h"

#include "view/theme/palette.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QVBoxLayout>

namespace zerlin {

LogcatRenderingWidget::LogcatRenderingWidget(QWidget* parent) : QWidget(parent) {
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("zerlin__LogcatRenderingWidget"));
    }
    setWindowTitle(QStringLiteral("渲染日志"));
    resize(800, 300);
    setMinimumWidth(800);
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("widget"));
    panel->setStyleSheet(QStringLiteral("background-color:" THEME_PANEL ";\n"));
    outer->addWidget(panel);
    auto* inner = new QVBoxLayout(panel);
    inner->setObjectName(QStringLiteral("verticalLayout_2"));
    logcat_et_ = new QPlainTextEdit(panel);
    logcat_et_->setObjectName(QStringLiteral("logcat_et_"));
    logcat_et_->setReadOnly(true);
    logcat_et_->setStyleSheet(QStringLiteral("font-size:14px;\ncolor:white;"));
    inner->addWidget(logcat_et_);

    QTextCursor cursor = logcat_et_->textCursor();
    QTextBlockFormat format;
    format.setLineHeight(40, QTextBlockFormat::FixedHeight);
    format.setBottomMargin(20);
    cursor.setBlockFormat(format);
    logcat_et_->setTextCursor(cursor);
}

void LogcatRenderingWidget::SlReceiveRenderingLog(QString line) {
    // The test runs before the insertion and is strict: at exactly 4096 characters the line is
    // still added, so the text can pass the limit by one line until the next call clears it.
    if (logcat_et_->toPlainText().size() > kMaxChars) {
        logcat_et_->clear();
    }
    // textCursor() returns a copy. Inserting through it changes the document, but moving it has no
    // effect on the view until setTextCursor hands it back.
    QTextCursor cursor = logcat_et_->textCursor();
    cursor.insertText(line + QLatin1Char('\n'));
    cursor.movePosition(QTextCursor::End);
    logcat_et_->setTextCursor(cursor);
    QScrollBar* bar = logcat_et_->verticalScrollBar();
    // Runs for each line, so a reader who has scrolled up is brought back to the bottom.
    bar->setValue(bar->maximum());
}

}  // namespace zerlin
