/*
 * Builds a small frameless notice from ordinary Qt widgets, stacked as title bar, message and
 * button row. The constructor creates the children, styles them, puts them into layouts and
 * connects the buttons. Every widget has a parent inside the dialog, so Qt frees them together
 * with it. After that the dialog just waits for a button, and each of the three rejects it.
 */
#include "view/guide/function_update_dialog.h"

#include "view/theme/palette.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zerlin {

namespace {

// `background` replaces %1 and must be a Latin-1 colour that style sheets understand.
QString ButtonStyle(const char* background) {
    return QStringLiteral("QPushButton { background-color: %1; color: white; border: none; border-radius: 4px;"
                          " padding-left: 20px; padding-right: 20px; padding-top: 5px; padding-bottom: 5px; }")
        .arg(QLatin1String(background));
}

}  // namespace

QString FunctionUpdateDialog::MessageText() {
    const QKeySequence shortcut(Qt::CTRL | Qt::Key_K);
    // PortableText gives "Ctrl+K" on every platform, and it is put in after translation, so a
    // translated message has to keep %1.
    return tr("  Midi键盘已上线！\n\n  您可选择插入外接midi键盘或点击「视图」-「虚拟键盘」体验（快捷键 %1）")
        .arg(shortcut.toString(QKeySequence::PortableText));
}

FunctionUpdateDialog::FunctionUpdateDialog(QWidget* parent) : QDialog(parent) {
    setFixedSize(520, 210);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // THEME_PANEL has to be a string literal, since it is joined to its neighbours at compile
    // time.
    setStyleSheet(QStringLiteral("QDialog {    background-color: " THEME_PANEL ";}"));

    auto* title_bar = new QWidget(this);
    title_bar->setObjectName(QStringLiteral("title_widget"));
    title_bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    title_bar->setFixedHeight(30);
    title_bar->setAttribute(Qt::WA_StyledBackground);
    // With no selector, these rules reach the children as well, so the title label shares the
    // bar's colour and lack of border.
    title_bar->setStyleSheet(QStringLiteral("background-color: " THEME_HEAD_BAR "; padding-left: 5px; border: none;"));
    auto* title_layout = new QHBoxLayout(title_bar);
    title_layout->setContentsMargins(0, 0, 0, 0);
    title_layout->setSpacing(0);
    close_bt_ = new QPushButton(title_bar);
    close_bt_->setObjectName(QStringLiteral("close_bt"));
    close_bt_->setIcon(QIcon(QStringLiteral(":/img/params/close_params_default")));
    title_layout->addWidget(close_bt_, 0, Qt::AlignLeft);
    auto* title = new QLabel(tr("功能更新"), title_bar);
    title->setObjectName(QStringLiteral("title_label"));
    title->setStyleSheet(QStringLiteral("color: white;"));
    title_layout->addWidget(title, 0, Qt::AlignLeft);
    title_layout->addSpacing(60);

    message_ = new QLabel(MessageText(), this);
    message_->setObjectName(QStringLiteral("message_label"));
    message_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    message_->setFixedHeight(120);
    message_->setWordWrap(true);
    message_->setContentsMargins(20, 20, 20, 20);
    message_->setStyleSheet(QStringLiteral("font-size: 13px; color: white;"));
    message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* button_row = new QWidget(this);
    button_row->setObjectName(QStringLiteral("button_widget"));
    button_row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button_row->setFixedHeight(60);
    button_row->setStyleSheet(QStringLiteral("border: none;"));
    auto* button_layout = new QHBoxLayout(button_row);
    button_layout->setContentsMargins(0, 0, 20, 0);
    button_layout->setSpacing(20);
    button_layout->addStretch();
    cancel_bt_ = new QPushButton(tr("取消"), button_row);
    cancel_bt_->setObjectName(QStringLiteral("cancel_bt"));
    cancel_bt_->setStyleSheet(ButtonStyle(THEME_BUTTON_SECONDARY));
    button_layout->addWidget(cancel_bt_);
    post_bt_ = new QPushButton(tr("立即体验"), button_row);
    post_bt_->setObjectName(QStringLiteral("post_bt"));
    post_bt_->setStyleSheet(ButtonStyle(THEME_ACCENT));
    button_layout->addWidget(post_bt_);

    // The fixed heights 30, 120 and 60 add up to the dialog's 210, so with no margins or spacing
    // the rows fill it exactly; change one and the total must follow.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title_bar, 0, Qt::AlignTop);
    layout->addWidget(message_, 0, Qt::AlignTop);
    layout->addWidget(button_row);

    // All three give the same result code, so a caller of exec() can't tell from it which button
    // was pressed.
    for (QPushButton* button : {close_bt_, cancel_bt_, post_bt_}) {
        connect(button, &QPushButton::clicked, this, &QDialog::reject);
    }
}

}  // namespace zerlin
