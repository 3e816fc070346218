/*
 * Builds a small modal dialog around one line edit and reports its text. The constructor creates
 * and wires the widgets; callers then set the texts and listen for ConfirmContent, which is
 * emitted on confirming and not on cancelling.
 */
#include "view/widget/op_edit_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zerlin {

namespace {

// The # selectors match the object names given in the constructor, so a renamed object loses its
// colours and font size unless the rule is changed too.
constexpr char kDialogStyle[] =
    "QDialog{background-color:#25282B;border:1px solid #3F4244;border-radius:6px;}"
    "QLabel#title{color:#FFFFFF;font-size:14px;}"
    "QLabel#hint{color:#8C8E91;font-size:12px;}"
    "QLineEdit{color:#FFFFFF;background-color:#101216;border:1px solid #5B5D60;border-radius:4px;"
    "padding:2px 6px;font-size:13px;}"
    "QPushButton{color:#FFFFFF;background-color:#3F4244;border:none;border-radius:4px;"
    "min-width:64px;min-height:24px;}"
    "QPushButton#confirm{background-color:#FF3A3A;}";

}  // namespace

OpEditDialog::OpEditDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("zerlin__OpEditDialog"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Dialog);
    setModal(true);
    setStyleSheet(QString::fromLatin1(kDialogStyle));
    setMinimumWidth(320);

    title_label_ = new QLabel(this);
    title_label_->setObjectName(QStringLiteral("title"));
    hint_label_ = new QLabel(this);
    hint_label_->setObjectName(QStringLiteral("hint"));
    hint_label_->setWordWrap(true);
    line_edit_ = new QLineEdit(this);
    line_edit_->setObjectName(QStringLiteral("content"));
    cancel_button_ = new QPushButton(tr("取消"), this);
    cancel_button_->setObjectName(QStringLiteral("cancel"));
    confirm_button_ = new QPushButton(tr("确认"), this);
    confirm_button_->setObjectName(QStringLiteral("confirm"));
    // As the default button it is also triggered by Enter in the line edit, which then takes the
    // same path as a click.
    confirm_button_->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel_button_);
    buttons->addWidget(confirm_button_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(10);
    layout->addWidget(title_label_);
    layout->addWidget(hint_label_);
    layout->addWidget(line_edit_);
    // The button row was made without a parent; adding it here gives it to the dialog's layout,
    // which then owns it.
    layout->addLayout(buttons);

    connect(cancel_button_, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm_button_, &QPushButton::clicked, this, [this] {
        // The text goes out before accept(), so directly connected slots run while the dialog is
        // still open. An empty line is emitted as well.
        emit ConfirmContent(line_edit_->text());
        accept();
    });
}

void OpEditDialog::SetTitle(const QString& title) { title_label_->setText(title); }

void OpEditDialog::SetHint(const QString& hint) { hint_label_->setText(hint); }

void OpEditDialog::SetContent(const QString& content) {
    line_edit_->setText(content);
    // With everything selected, the first key typed replaces the preset text.
    line_edit_->selectAll();
    line_edit_->setFocus();
}

}  // namespace zerlin
