#include "view/widget/app_log_monitor_widget.h"

#include "view/theme/palette.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

namespace zerlin {

// The window's form: a dark frame around the log text, object names as the form gives them.
struct AppLogMonitorWidget::Form {
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* widget = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QPlainTextEdit* log_text = nullptr;

    void setupUi(QWidget* top) {
        top->setObjectName(QStringLiteral("zerlin__AppLogMonitorWidget"));
        top->resize(540, 700);
        top->setMinimumSize(540, 700);
        top->setWindowTitle(QStringLiteral("AppLogMonitorWidget"));
        verticalLayout = new QVBoxLayout(top);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        widget = new QWidget(top);
        widget->setObjectName(QStringLiteral("widget"));
        widget->setStyleSheet(QStringLiteral("background-color:" THEME_PANEL ";"));
        verticalLayout_2 = new QVBoxLayout(widget);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        log_text = new QPlainTextEdit(widget);
        log_text->setObjectName(QStringLiteral("log_text"));
        log_text->setStyleSheet(QStringLiteral("font-size:12px;color:" THEME_TEXT ";"));
        log_text->setReadOnly(true);
        verticalLayout_2->addWidget(log_text);
        verticalLayout->addWidget(widget);
    }
};

AppLogMonitorWidget::AppLogMonitorWidget(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Form>()) {
    ui_->setupUi(this);
    ui_->log_text->setReadOnly(true);
}

AppLogMonitorWidget::~AppLogMonitorWidget() = default;

QPlainTextEdit* AppLogMonitorWidget::log_text() const { return ui_->log_text; }

void AppLogMonitorWidget::AppendMessage(const QString& text) {
    QPlainTextEdit* edit = ui_->log_text;
    if (edit->toPlainText().size() > kMaxKeptChars) {
        edit->clear();
    }
    // Always at the end: the user may have clicked into the text or selected part of it, and an
    // insertion there would put the message out of order or replace the selection.
    edit->moveCursor(QTextCursor::End);
    edit->insertPlainText(text);
    edit->insertPlainText(QStringLiteral("\n"));
    repaint();
    edit->moveCursor(QTextCursor::End);
    edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
}

}  // namespace zerlin
