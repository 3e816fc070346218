/*
 * Shows a titled text box with a hint line and two buttons, and hands the text back by signal when
 * the user confirms. The constructor builds the widgets and wires both buttons; the setters then
 * replace the placeholder title and fill in text and hint. Closing also deletes the dialog, so the
 * signal is the one route by which the text leaves it.
 */
#include "view/dialog/op_edit_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextEdit>
#include <QVBoxLayout>

#include <utility>

#include "view/dialog/dialog_look.h"
#include "view/theme/palette.h"

namespace zerlin {

OpEditDialog::OpEditDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("zerlin__OpEditDialog"));
    setFixedSize(500, 250);
    // A sheet without a selector reaches the children too, so the title, the editor and the hint
    // override it with sheets of their own.
    setStyleSheet(QStringLiteral("background-color:" THEME_HEAD_BAR ";\nborder-radius:4px;"));
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("widget"));
    outer->addWidget(frame);
    auto* column = new QVBoxLayout(frame);
    column->setObjectName(QStringLiteral("verticalLayout_2"));
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);

    auto* head = new QWidget(frame);
    head->setObjectName(QStringLiteral("widget_2"));
    head->setFixedWidth(500);
    auto* head_row = new QHBoxLayout(head);
    head_row->setObjectName(QStringLiteral("horizontalLayout"));
    head_row->setContentsMargins(16, 0, 0, 0);
    op_title_ = new QLabel(tr("询问弹窗"), head);
    op_title_->setObjectName(QStringLiteral("op_title"));
    op_title_->setMinimumSize(360, 30);
    op_title_->setMaximumSize(500, 30);
    op_title_->setAlignment(Qt::AlignCenter);
    op_title_->setStyleSheet(QString::fromLatin1(dialog_look::kTitleStyle));
    head_row->addWidget(op_title_);
    column->addWidget(head);

    content_line_edit_ = new QTextEdit(frame);
    content_line_edit_->setObjectName(QStringLiteral("content_line_edit"));
    content_line_edit_->setStyleSheet(QStringLiteral(
        "font-size:12px;\ncolor:white;\nbackground-color:" THEME_PANEL ";\npadding:10px;"));
    content_line_edit_->setContextMenuPolicy(Qt::NoContextMenu);
    // Pasted formatted text arrives as plain text, matching the toPlainText() sent on confirm.
    content_line_edit_->setAcceptRichText(false);
    column->addWidget(content_line_edit_);

    auto* bottom = new QWidget(frame);
    bottom->setObjectName(QStringLiteral("op_bottom_widget"));
    bottom->setFixedHeight(60);
    auto* buttons = new QHBoxLayout(bottom);
    buttons->setObjectName(QStringLiteral("horizontalLayout_2"));
    buttons->setSpacing(20);
    buttons->setContentsMargins(20, 0, 20, 0);
    hint_label_ = new QLabel(bottom);
    hint_label_->setObjectName(QStringLiteral("hint_label"));
    hint_label_->setStyleSheet(QStringLiteral("color:" THEME_TEXT_LIGHT ";\nfont-size:10px;"));
    buttons->addWidget(hint_label_);
    buttons->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    cancel_bt_ = dialog_look::MakeButton(tr("取消"), QStringLiteral("cancel_bt"), false, bottom);
    cancel_bt_->setAutoDefault(true);
    confirm_bt_ = dialog_look::MakeButton(tr("确定"), QStringLiteral("confirm_bt"), true, bottom);
    buttons->addWidget(cancel_bt_);
    buttons->addWidget(confirm_bt_);
    column->addWidget(bottom);

    // Changing window flags hides a widget that is already visible, so this belongs here, before
    // the dialog is shown.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(confirm_bt_, &QPushButton::clicked, this, &OpEditDialog::confirm);
    connect(cancel_bt_, &QPushButton::clicked, this, &OpEditDialog::cancel);
}

void OpEditDialog::SetTitle(QString title) { op_title_->setText(std::move(title)); }

void OpEditDialog::SetContent(QString content) {
    content_line_edit_->setPlainText(std::move(content));
    // With everything selected, the first key typed replaces the old text. Focus requested before
    // showing takes effect once the window becomes active.
    content_line_edit_->selectAll();
    content_line_edit_->setFocus();
}

void OpEditDialog::SetHint(QString hint) { hint_label_->setText(std::move(hint)); }

void OpEditDialog::confirm() {
    // Sent before accept(), so a listener has the text before finished() reports the result.
    // Nothing is checked here: empty or unchanged text goes out as well.
    emit ConfirmContent(content_line_edit_->toPlainText());
    accept();
}

// Escape reaches QDialog::reject() without passing through here, so work added to this slot would
// be missed on that route.
void OpEditDialog::cancel() { reject(); }

}  // namespace zerlin
