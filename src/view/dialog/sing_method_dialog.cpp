/*
 * Builds a modal prompt from a header strip and a body with a warning text, one option and two
 * buttons, then turns clicks into signals. Toggling the option is forwarded at once as
 * CreatePatternToSaveInfo, while the buttons emit SaveInfo and then close the dialog. The dialog
 * changes no pattern or track itself, so a listener has to remember the last option state and act
 * on it when SaveInfo arrives.
 */
#include "view/dialog/sing_method_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <tuple>

#include "view/dialog/dialog_look.h"
#include "view/theme/palette.h"

namespace zerlin {

namespace {

// The # selectors have to match the names given through Named in the constructor; a widget renamed
// in one place loses its rule without any error. The THEME_ macros must expand to string literals,
// because the sheet is joined at compile time.
constexpr char kSingMethodStyle[] =
    "QDialog {    background-color: " THEME_PANEL ";}"
    "QWidget#widget_4{background-color:" THEME_HEAD_BAR ";border:none;border-top-left-radius:4px;"
    "border-top-right-radius:4px;}"
    "QLabel#label{color:white;font-size:12px;}"
    "QWidget#widget{background-color:" THEME_PANEL ";border:none;border-bottom-left-radius:4px;"
    "border-bottom-right-radius:4px;}"
    "QLabel#label_2{color:white;font-size:12px;margin:8px;padding:12px;border-radius:2px;}"
    "QFrame#line{background-color:" THEME_DIVIDER ";border:none;}"
    "QRadioButton{color:white;font-size:12px;margin-left:12px;spacing:4px;}"
    "QRadioButton::indicator{width:16px;height:16px;}"
    "QRadioButton::indicator:checked{image:url(:/img/tips/radio_check1);}"
    "QRadioButton::indicator:unchecked{image:url(:/img/tips/radio_uncheck1);}"
    "QWidget#widget_3{border:none;}"
    "QPushButton{color:white;font-size:10px;border:none;border-radius:4px;}"
    "QPushButton#cancel_bt{background-color:" THEME_BUTTON_SECONDARY ";}"
    "QPushButton#post_bt{background-color:" THEME_ACCENT ";}";

using dialog_look::Named;

}  // namespace

SingMethodDialog::SingMethodDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SingMethodDialog"));
    setWindowTitle(tr("提示"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    // The 30 px header leaves 197 px of this height for the body.
    setFixedSize(384, 227);
    setStyleSheet(QString::fromLatin1(kSingMethodStyle));

    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* head = Named(new QWidget(this), "widget_4");
    head->setAttribute(Qt::WA_StyledBackground);
    head->setFixedHeight(30);
    auto* head_row = new QHBoxLayout(head);
    auto* title = Named(new QLabel(tr("唱法切换"), head), "label");
    title->setMaximumWidth(340);
    title->setAlignment(Qt::AlignCenter);
    head_row->addWidget(title);
    outer->addWidget(head);

    auto* body = Named(new QWidget(this), "widget");
    body->setAttribute(Qt::WA_StyledBackground);
    body->setMaximumWidth(384);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* text = Named(new QLabel(tr("切换到新唱法后，当前唱法的相关参数将不被保留，可选择新建演唱轨道保留当前唱法信息，"
                                     "或直接切换新唱法。"),
                                  body),
                       "label_2");
    text->setWordWrap(true);
    column->addWidget(text);
    auto* line = Named(new QFrame(body), "line");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setLineWidth(1);
    line->setFixedHeight(1);
    column->addWidget(line);
    radio_button_ = Named(new QRadioButton(tr("新建演唱轨道保留当前唱法信息"), body), "radioButton");
    radio_button_->setFixedHeight(30);
    // Alone in its parent, so it must be able to go back off when clicked again.
    radio_button_->setAutoExclusive(false);
    radio_button_->setChecked(false);
    column->addWidget(radio_button_);
    auto* button_row = Named(new QWidget(body), "widget_3");
    // The 24 px are the bottom margin set below, so 30 px stay for the buttons.
    button_row->setFixedHeight(30 + 24);
    auto* buttons = new QHBoxLayout(button_row);
    buttons->setContentsMargins(200, 0, 24, 24);
    // Both pointers have the same type, so a swapped order would still compile and send true on
    // cancel.
    std::tie(cancel_bt_, post_bt_) = dialog_look::AddCancelPostButtons(buttons, button_row, QSize(60, 22));
    column->addWidget(button_row);
    outer->addWidget(body);

    // The option starts unchecked, so a listener that has heard nothing can take it as off.
    // Cancelling does not send a toggle back.
    connect(radio_button_, &QRadioButton::toggled, this, &SingMethodDialog::CreatePatternToSaveInfo);
    // The signal goes out first so that directly connected slots run while the dialog is still
    // open.
    connect(post_bt_, &QPushButton::clicked, this, [this] {
        emit SaveInfo(true);
        accept();
    });
    connect(cancel_bt_, &QPushButton::clicked, this, [this] {
        emit SaveInfo(false);
        reject();
    });
}

}  // namespace zerlin
