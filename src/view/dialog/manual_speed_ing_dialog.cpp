/*
 * Works out a tempo from the rhythm of the user's taps. Key releases, mouse releases and clicks on
 * the button all end in `Tap`, which averages over the time since the first tap and passes the
 * result to `ShowTempo`. `count_`, `first_tap_ms_` and `tempo_` carry the series, and
 * `ResetAndShow` starts a new one. `ConfirmSpeed` limits and rounds the value, then reports it
 * through `SpeedChange`.
 */
#include "view/dialog/manual_speed_ing_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

#include "view/dialog/dialog_look.h"
#include "view/dialog/number_field.h"
#include "view/theme/palette.h"

namespace zerlin {

namespace {

constexpr char kManualSpeedIngStyle[] =
    "QDialog {    background-color: " THEME_PANEL ";}"
    "QLabel#label{color:white;font-size:12px;background-color:" THEME_HEAD_BAR ";border-top-left-radius:4px;"
    "border-top-right-radius:4px;}"
    "QWidget#widget{background-color:" THEME_PANEL ";border-bottom-left-radius:4px;border-bottom-right-radius:4px;}"
    "QLabel#speed_label,QLabel#speed_text{color:" THEME_TEXT_SECONDARY ";font-size:12px;}"
    "QPushButton#cancel_bt,QPushButton#post_bt{color:white;font-size:10px;border:none;border-radius:4px;}"
    "QPushButton#cancel_bt{background-color:" THEME_BUTTON_SECONDARY ";}"
    "QPushButton#post_bt{background-color:" THEME_ACCENT ";}";

constexpr char kNormalLook[] =
    "QPushButton{background-color:" THEME_TITLE_BAR ";color:" THEME_TEXT_SECONDARY ";font-size:14px;border:none;border-radius:4px;}"
    "QPushButton:hover{background-color:" THEME_HOVER_WASH ";}"
    "QPushButton:pressed{color:" THEME_TEXT_DISABLED ";border:1px solid " THEME_PANEL ";}";
// Repeats the `:pressed` colours of the normal look without a state selector, so they apply even
// when the button itself is not down.
constexpr char kHeldLook[] =
    "QPushButton{background-color:" THEME_TITLE_BAR ";color:" THEME_TEXT_DISABLED ";font-size:14px;border:1px solid " THEME_PANEL ";"
    "border-radius:4px;}";

using dialog_look::Named;

// A steady clock never runs backwards, so a change of the system time during a series cannot
// distort the intervals.
std::int64_t MonotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

ManualSpeedIngDialog::ManualSpeedIngDialog(QWidget* parent) : QDialog(parent), clock_(MonotonicMs) {
    setObjectName(QStringLiteral("ManualSpeedIngDialog"));
    setWindowTitle(tr("输入速度"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setFixedWidth(340);
    setMinimumHeight(220);
    setMaximumHeight(226);
    setStyleSheet(QString::fromLatin1(kManualSpeedIngStyle));

    auto* outer = Named(new QVBoxLayout(this), "verticalLayout");
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* title = Named(new QLabel(tr("输入速度"), this), "label");
    title->setFixedHeight(30);
    title->setAlignment(Qt::AlignCenter);
    outer->addWidget(title);
    auto* body = Named(new QWidget(this), "widget");
    body->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(body);
    auto* column = Named(new QVBoxLayout(body), "verticalLayout_2");
    auto* tap_area = Named(new QWidget(body), "widget_2");
    tap_area->setFixedHeight(150);
    auto* tap_column = Named(new QVBoxLayout(tap_area), "verticalLayout_3");
    speed_start_button_ = Named(new QPushButton(tr("敲击空格或鼠标输入速度"), tap_area), "speed_start_button");
    speed_start_button_->setFixedWidth(300);
    speed_start_button_->setMaximumHeight(55);
    // With auto-default on, Enter would click the focused button on press, and its release, passed
    // up to the dialog, would count a second tap.
    speed_start_button_->setAutoDefault(false);
    tap_column->addWidget(speed_start_button_, 0, Qt::AlignHCenter);
    auto* readout = Named(new QWidget(tap_area), "widget_4");
    readout->setMaximumSize(120, 40);
    auto* readout_row = Named(new QHBoxLayout(readout), "horizontalLayout");
    auto* caption = Named(new QLabel(tr("速度"), readout), "speed_label");
    caption->setMaximumWidth(30);
    caption->setAlignment(Qt::AlignCenter);
    speed_text_ = Named(new QLabel(readout), "speed_text");
    speed_text_->setFixedWidth(50);
    speed_text_->setAlignment(Qt::AlignCenter);
    readout_row->addWidget(caption);
    readout_row->addWidget(speed_text_);
    tap_column->addWidget(readout, 0, Qt::AlignHCenter);
    column->addWidget(tap_area);
    auto* button_row = Named(new QWidget(body), "widget_3");
    button_row->setMaximumHeight(54);
    auto* buttons = Named(new QHBoxLayout(button_row), "horizontalLayout_10");
    buttons->setContentsMargins(0, 0, 24, 24);
    buttons->addStretch(1);
    const auto [cancel, post] = dialog_look::AddCancelPostButtons(buttons, button_row, QSize(60, 22));
    column->addWidget(button_row);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(post, &QPushButton::clicked, this, &ManualSpeedIngDialog::ConfirmSpeed);
    // The button consumes its own left clicks, so they arrive here and not through the dialog's
    // mouse handlers; each click is counted once.
    connect(speed_start_button_, &QPushButton::clicked, this, &ManualSpeedIngDialog::Tap);
    speed_text_->setText(QString::number(tempo_, 'f', 1));
    SetHeldLook(false);
    speed_start_button_->setFocus();
}

// `first_tap_ms_` needs no reset, because `Tap` overwrites it whenever `count_` is zero.
void ManualSpeedIngDialog::ResetAndShow() {
    tempo_ = 0.0f;
    count_ = 0;
    speed_text_->setText(QString::number(tempo_, 'f', 1));
    show();
    speed_start_button_->setFocus();
}

// The first tap only marks the start. At later taps `count_` still excludes the current one, so it
// equals the number of intervals: taps at 0, 500 and 1000 ms give 2 / 1.0 s * 60 = 120. Measuring
// from the first tap evens out single uneven beats.
void ManualSpeedIngDialog::Tap() {
    if (count_ == 0) {
        first_tap_ms_ = clock_();
    }
    const std::int64_t elapsed_ms = clock_() - first_tap_ms_;
    if (count_ > 0) {
        // Floating point throughout: two taps in the same millisecond give an infinite tempo,
        // which shows and confirms as the maximum, where an integer division would trap.
        tempo_ = static_cast<float>(count_) / (static_cast<float>(elapsed_ms) / 1000.0f) * 60.0f;
        ShowTempo();
    }
    ++count_;
    update();
}

// Limits only the text; `tempo_` keeps the raw value until `ConfirmSpeed`. A value within the
// range shows one decimal, the limits none.
void ManualSpeedIngDialog::ShowTempo() {
    if (tempo_ > number_field::kMaxTempo) {
        speed_text_->setText(QString::number(number_field::kMaxTempo, 'f', 0));
    } else if (tempo_ < number_field::kMinTempo) {
        speed_text_->setText(QString::number(number_field::kMinTempo, 'f', 0));
    } else {
        speed_text_->setText(QString::number(tempo_, 'f', 1));
    }
}

void ManualSpeedIngDialog::ConfirmSpeed() {
    tempo_ = static_cast<float>(number_field::ClampTempo(tempo_));
    // Going through the text rounds to one decimal, so 123.456 is sent as 123.5, matching the
    // readout.
    emit SpeedChange(QString::number(tempo_, 'f', 1).toFloat());
    // Confirming also closes with Rejected, so callers must listen to `SpeedChange` and not judge
    // by the dialog's result.
    reject();
}

// Keys and mouse presses handled by the dialog do not put the button into its own pressed state,
// so the look is swapped by style sheet.
void ManualSpeedIngDialog::SetHeldLook(bool held) {
    speed_start_button_->setStyleSheet(QString::fromLatin1(held ? kHeldLook : kNormalLook));
}

void ManualSpeedIngDialog::keyPressEvent(QKeyEvent* event) {
    // Every key taps, Escape included: the base class would close the dialog on it.
    if (!event->isAutoRepeat()) {
        SetHeldLook(true);
    }
    event->accept();
}

void ManualSpeedIngDialog::keyReleaseEvent(QKeyEvent* event) {
    event->accept();
    // A held key can produce repeated release events; counting them would turn one long press into
    // many taps.
    if (event->isAutoRepeat()) {
        return;
    }
    SetHeldLook(false);
    Tap();
}

void ManualSpeedIngDialog::mousePressEvent(QMouseEvent* event) {
    SetHeldLook(true);
    event->accept();
}

// Taps on release, as the button's `clicked` does, so intervals are measured alike for either kind
// of input.
void ManualSpeedIngDialog::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    SetHeldLook(false);
    Tap();
}

}  // namespace zerlin
