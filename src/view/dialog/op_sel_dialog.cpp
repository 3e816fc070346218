/*
 * Asks a question and reports the answer as the dialog's result code. The constructor stores the
 * caller's title and text, builds the widgets with placeholder strings and puts the real ones in
 * at the end; the buttons lead through the slots to accept() or reject(). The dialog deletes
 * itself on closing, so a caller takes the answer from finished() and not from the object
 * afterwards.
 */
#include "view/dialog/op_sel_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "view/dialog/dialog_look.h"
#include "view/theme/palette.h"

namespace zerlin {

OpSelDialog::OpSelDialog(QString title, QString text, QWidget* parent)
    : QDialog(parent), title_(std::move(title)), text_(std::move(text)) {
    setObjectName(QStringLiteral("zerlin__OpSelDialog"));
    resize(360, 180);
    setMinimumSize(360, 180);
    setMaximumWidth(386);
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* head = new QWidget(this);
    head->setObjectName(QStringLiteral("widget"));
    head->setStyleSheet(QString::fromLatin1(dialog_look::kHeadStyle));
    auto* head_row = new QHBoxLayout(head);
    head_row->setObjectName(QStringLiteral("horizontalLayout_2"));
    head_row->setSpacing(0);
    head_row->setContentsMargins(16, 0, 0, 0);
    op_title_ = new QLabel(tr("询问弹窗"), head);
    op_title_->setObjectName(QStringLiteral("op_title"));
    op_title_->setFixedSize(360, 30);
    op_title_->setAlignment(Qt::AlignCenter);
    op_title_->setStyleSheet(QString::fromLatin1(dialog_look::kTitleStyle));
    head_row->addWidget(op_title_);
    outer->addWidget(head);

    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("op_content_widget"));
    body->setStyleSheet(QString::fromLatin1(dialog_look::kBodyStyle));
    auto* column = new QVBoxLayout(body);
    column->setObjectName(QStringLiteral("verticalLayout_2"));
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    op_content_ = new QLabel(tr("这是一个询问弹窗的示例"), body);
    op_content_->setObjectName(QStringLiteral("op_content"));
    op_content_->setMinimumHeight(90);
    // No bottom margin: the button row below already spaces the text.
    op_content_->setStyleSheet(QStringLiteral(
        "color:" THEME_TEXT ";\nfont-size:12px;\nmargin-top:24px;\nmargin-left:40px;\nmargin-right:40px;"));
    op_content_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Together with the width cap of 386 above, this breaks long text into lines instead of
    // widening the dialog.
    op_content_->setWordWrap(true);
    op_content_->setMargin(0);
    column->addWidget(op_content_);

    auto* bottom = new QWidget(body);
    bottom->setObjectName(QStringLiteral("op_bottom_widget"));
    bottom->setMinimumHeight(60);
    auto* buttons = new QHBoxLayout(bottom);
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->setSpacing(20);
    buttons->setContentsMargins(0, 0, 20, 0);
    buttons->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cancel_bt_ = dialog_look::MakeButton(tr("取消"), QStringLiteral("cancel_bt"), false, bottom);
    // Makes Cancel a candidate for the default button, the one Enter presses.
    cancel_bt_->setAutoDefault(true);
    confirm_bt_ = dialog_look::MakeButton(tr("确定"), QStringLiteral("confirm_bt"), true, bottom);
    buttons->addWidget(cancel_bt_);
    buttons->addWidget(confirm_bt_);
    column->addWidget(bottom);
    outer->addWidget(body);

    // Qt::Tool contains the bits of Qt::Dialog, so adding it turns the dialog into a tool window,
    // which stays above its parent. Flag changes hide a visible window, so they come before
    // showing.
    setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    // title_ and text_ are read just here, so changing them later would not alter the labels.
    op_title_->setText(title_);
    op_content_->setText(text_);
    connect(confirm_bt_, &QPushButton::clicked, this, &OpSelDialog::confirm);
    connect(cancel_bt_, &QPushButton::clicked, this, &OpSelDialog::cancel);
}

void OpSelDialog::confirm() { accept(); }

// Escape gives the same result without coming through this slot.
void OpSelDialog::cancel() { reject(); }

void OpSelDialog::SetButtonTexts(const QString& confirm, const QString& cancel) {
    // Only the captions change; the slots and the result codes stay the same.
    confirm_bt_->setText(confirm);
    cancel_bt_->setText(cancel);
}

}  // namespace zerlin
