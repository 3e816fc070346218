/*
 * Builds a fixed-size modal question: a wrapped message above a cancel and a confirm button. The
 * buttons end the dialog through reject() and accept(), so the answer reaches the caller as the
 * dialog's result or signals. Under exec() the object is deleted before the call returns, so a
 * caller may keep the result but not the pointer.
 */
#include "view/dialog/common_confirm_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "view/dialog/dialog_look.h"
#include "view/theme/palette.h"

namespace zerlin {

CommonConfirmDialog::CommonConfirmDialog(QWidget* parent, const QString& message) : QDialog(parent) {
    setObjectName(QStringLiteral("zerlin__CommonConfirmDialog"));
    setFixedSize(340, 146);
    // A sheet without a selector also applies to child widgets, which is why the body below brings
    // its own.
    setStyleSheet(QStringLiteral("background-color:" THEME_HEAD_BAR ";"));
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("widget"));
    body->setMaximumWidth(340);
    body->setStyleSheet(QStringLiteral(
        "#widget{background-color:" THEME_PANEL ";border:none;border-bottom-left-radius:4px;"
        "border-bottom-right-radius:4px;}"));
    outer->addWidget(body);
    auto* column = new QVBoxLayout(body);
    column->setObjectName(QStringLiteral("verticalLayout_2"));
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);

    auto* text_area = new QWidget(body);
    text_area->setObjectName(QStringLiteral("widget_2"));
    text_area->setFixedHeight(100);
    auto* text_row = new QHBoxLayout(text_area);
    text_row->setObjectName(QStringLiteral("horizontalLayout"));
    // An empty `message`, the default argument, falls back to the overwrite question.
    message_label_ = new QLabel(message.isEmpty() ? tr("已存在同名文件，是否进行覆盖？") : message, text_area);
    message_label_->setWordWrap(true);
    message_label_->setObjectName(QStringLiteral("label_2"));
    message_label_->setStyleSheet(QStringLiteral("color:white;"));
    message_label_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    text_row->addWidget(message_label_);
    column->addWidget(text_area);

    auto* button_area = new QWidget(body);
    button_area->setObjectName(QStringLiteral("widget_3"));
    button_area->setMaximumHeight(54);
    button_area->setStyleSheet(QStringLiteral("border:none;"));
    auto* buttons = new QHBoxLayout(button_area);
    buttons->setObjectName(QStringLiteral("horizontalLayout_10"));
    buttons->setContentsMargins(0, 0, 24, 24);
    buttons->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // MakeButton switches the default role off, so Enter does not trigger the confirm button.
    // Escape still rejects, as in any QDialog.
    cancel_bt_ = dialog_look::MakeButton(tr("取消"), QStringLiteral("cancel_bt"), false, button_area);
    post_bt_ = dialog_look::MakeButton(tr("确认"), QStringLiteral("post_bt"), true, button_area);
    buttons->addWidget(cancel_bt_);
    buttons->addWidget(post_bt_);
    column->addWidget(button_area);

    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("提示"));
    // reject() yields 0 and accept() yields 1, the numbers a caller of exec() compares with.
    connect(cancel_bt_, &QPushButton::clicked, this, &QDialog::reject);
    connect(post_bt_, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace zerlin
