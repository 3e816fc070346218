/*
 * Lays out a frameless question with a title bar, a wrapped message and three buttons, and turns
 * the clicked button into the dialog's result code. The constructor does all the work: it builds
 * the head and body, then wires each button to a different way of finishing. No saving happens
 * here; the caller acts on the code it gets back.
 */
#include "view/dialog/save_tips_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "view/dialog/dialog_look.h"

namespace zerlin {

SaveTipsDialog::SaveTipsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("zerlin__SaveTipsDialog"));
    setFixedSize(360, 180);
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* head = new QWidget(this);
    head->setObjectName(QStringLiteral("widget"));
    head->setStyleSheet(QString::fromLatin1(dialog_look::kHeadStyle));
    auto* head_row = new QHBoxLayout(head);
    head_row->setObjectName(QStringLiteral("horizontalLayout"));
    head_row->setContentsMargins(16, 0, 0, 0);
    auto* title = new QLabel(tr("工程尚未保存"), head);
    title->setObjectName(QStringLiteral("label_2"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QString::fromLatin1(dialog_look::kTitleStyle));
    head_row->addWidget(title);
    outer->addWidget(head);

    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("widget_2"));
    body->setStyleSheet(QString::fromLatin1(dialog_look::kBodyStyle));
    auto* column = new QVBoxLayout(body);
    column->setObjectName(QStringLiteral("verticalLayout_2"));
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    auto* text_area = new QWidget(body);
    text_area->setObjectName(QStringLiteral("widget_3"));
    text_area->setFixedHeight(90);
    auto* text_column = new QVBoxLayout(text_area);
    text_column->setObjectName(QStringLiteral("verticalLayout_3"));
    text_column->setContentsMargins(40, 0, 40, 0);
    // The side margins of 40 leave 280 of the dialog's 360 pixels for the message, so it needs
    // word wrap to fit.
    auto* text = new QLabel(tr("工程尚未保存，您可以保存，或选择不保存直接退出，此操作无法撤销。"), text_area);
    text->setObjectName(QStringLiteral("label"));
    text->setStyleSheet(QString::fromLatin1(dialog_look::kBodyTextStyle));
    text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    text->setWordWrap(true);
    text_column->addWidget(text);
    column->addWidget(text_area);

    auto* button_area = new QWidget(body);
    button_area->setObjectName(QStringLiteral("widget_4"));
    auto* buttons = new QHBoxLayout(button_area);
    buttons->setObjectName(QStringLiteral("horizontalLayout_2"));
    buttons->setSpacing(20);
    buttons->setContentsMargins(20, 0, 20, 0);
    not_save_bt_ = dialog_look::MakeButton(tr("不保存"), QStringLiteral("not_save_bt"), false, button_area);
    // Auto-default lets Enter press this button while it has the focus.
    not_save_bt_->setAutoDefault(true);
    cancel_bt_ = dialog_look::MakeButton(tr("取消"), QStringLiteral("cancel_bt"), false, button_area);
    save_bt_ = dialog_look::MakeButton(tr("保存"), QStringLiteral("save_bt"), true, button_area);
    buttons->addWidget(not_save_bt_, 0, Qt::AlignLeft);
    // The stretch keeps the button that discards the work at the left edge, away from the cancel
    // and save pair on the right.
    buttons->addStretch();
    buttons->addWidget(cancel_bt_);
    buttons->addWidget(save_bt_);
    column->addWidget(button_area);
    outer->addWidget(body);

    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // With this attribute set, exec() deletes the dialog before it returns. Create the dialog with
    // new, take the answer from exec()'s return value, and do not touch the pointer or call
    // result() afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    connect(save_bt_, &QPushButton::clicked, this, &QDialog::accept);
    // QDialog also sends Escape to reject(), which is why that key gives the same result as this
    // button.
    connect(not_save_bt_, &QPushButton::clicked, this, &QDialog::reject);
    // accept() and reject() already use 1 and 0, so cancelling needs a third code to let the
    // caller tell "stay here" from "leave without saving".
    connect(cancel_bt_, &QPushButton::clicked, this, [this] { done(-1); });
}

}  // namespace zerlin
