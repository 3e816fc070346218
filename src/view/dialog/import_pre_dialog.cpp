/*
 * Builds a small fixed-size prompt entirely in its constructor: a head strip over a body that
 * holds a message, two tick boxes and a cancel and confirm pair. Style rules find the widgets
 * through the object names given by `Named`, so a name and its selector must change together. The
 * two buttons lead to the slots at the end, which close the dialog with a result of Accepted or
 * Rejected.
 */
#include "view/dialog/import_pre_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "view/dialog/dialog_look.h"
#include "view/theme/palette.h"

namespace zerlin {

namespace {

// The THEME_ macros sit between string literals and are joined to them at compile time, so each
// must expand to a literal. The text is read with `fromLatin1`, so it must stay within Latin-1.
constexpr char kImportPreStyle[] =
    "QWidget#widget_4{background-color:" THEME_HEAD_BAR ";border-top-left-radius:4px;border-top-right-radius:4px;}"
    "QLabel#label{color:" THEME_TEXT ";font-size:12px;}"
    "QWidget#widget{background-color:" THEME_PANEL ";border-bottom-left-radius:4px;border-bottom-right-radius:4px;}"
    "QLabel#label_2,QCheckBox{color:white;font-size:12px;}"
    "QCheckBox::indicator{width:14px;height:14px;}"
    "QCheckBox::indicator:unchecked{image:url(:/img/tips/check_box_uncheck);}"
    "QCheckBox::indicator:checked{image:url(:/img/tips/check_box_check);}"
    "QPushButton#cancel_bt,QPushButton#post_bt{color:white;font-size:10px;border-radius:4px;}"
    "QPushButton#cancel_bt{background-color:" THEME_BUTTON_SECONDARY ";}"
    "QPushButton#post_bt{background-color:" THEME_ACCENT ";}";

using dialog_look::Named;

}  // namespace

ImportPreDialog::ImportPreDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ImportPreDialog"));
    setWindowTitle(tr("导入"));
    setFixedSize(360, 220);
    setStyleSheet(QString::fromLatin1(kImportPreStyle));

    auto* outer = Named(new QVBoxLayout(this), "verticalLayout");
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* head = Named(new QWidget(this), "widget_4");
    // The window itself is translucent, so the visible surface comes from this strip and the body;
    // the attribute makes a plain QWidget paint its style sheet background.
    head->setAttribute(Qt::WA_StyledBackground);
    head->setFixedHeight(30);
    auto* head_row = Named(new QHBoxLayout(head), "horizontalLayout");
    head_row->setContentsMargins(0, 0, 0, 0);
    head_row->addWidget(Named(new QLabel(tr("导入"), head), "label"), 0, Qt::AlignCenter);
    outer->addWidget(head);

    auto* body = Named(new QWidget(this), "widget");
    body->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(body, 1);
    auto* body_column = Named(new QVBoxLayout(body), "verticalLayout_2");
    body_column->setContentsMargins(0, 0, 0, 0);
    body_column->setSpacing(0);

    auto* choices = Named(new QWidget(body), "widget_2");
    // Of the 220 pixels the head takes 30 and this block 130; the button row is added with stretch
    // 1 and gets the remaining 60.
    choices->setFixedHeight(130);
    auto* choices_column = Named(new QVBoxLayout(choices), "verticalLayout_3");
    choices_column->setSpacing(20);
    choices_column->setContentsMargins(40, 24, 0, 0);
    choices_column->addWidget(Named(new QLabel(tr("当前选中轨道内已有内容"), choices), "label_2"));
    choices_column->addWidget(Named(new QCheckBox(tr("清空当前轨道并导入"), choices), "cb1"));
    choices_column->addWidget(Named(new QCheckBox(tr("新建空轨道并导入"), choices), "cb2"));
    choices_column->addStretch(1);
    body_column->addWidget(choices);

    auto* buttons_widget = Named(new QWidget(body), "widget_3");
    auto* buttons = Named(new QHBoxLayout(buttons_widget), "horizontalLayout_2");
    buttons->setSpacing(20);
    buttons->setContentsMargins(0, 0, 20, 0);
    buttons->addStretch(1);
    const auto [cancel, post] = dialog_look::AddCancelPostButtons(buttons, buttons_widget, QSize(60, 22));
    post->setText(tr("确定"));
    body_column->addWidget(buttons_widget, 1);

    // The new flags are added to the dialog's own. Qt hides a visible widget when its window flags
    // change, so this belongs here, before the first show.
    setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(post, &QPushButton::clicked, this, &ImportPreDialog::onPost);
    connect(cancel, &QPushButton::clicked, this, &ImportPreDialog::onCancel);
}

void ImportPreDialog::onPost() { accept(); }

void ImportPreDialog::onCancel() { reject(); }

}  // namespace zerlin
