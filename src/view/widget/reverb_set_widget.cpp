/*
 * Draws a level bar with a name over it and turns mouse travel or typed text into a decibel value.
 * A drag runs press, move, release: the press sets the value and opens the bubble, each move
 * reports a passing value, and the release reports the final one. A double click opens a text
 * field instead, which ends in the same final signal. The widget keeps its own copy of the value,
 * so its owner has to listen to the signals to store it elsewhere.
 */
#include "view/widget/reverb_set_widget.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "view/theme/palette.h"
#include "view/widget/decibel_scale.h"
#include "view/widget/focus_clear_line_edit.h"
#include "view/widget/widget_value_indicator.h"

namespace zerlin {

namespace {

constexpr double kReverbBubbleOffset = 20;

}  // namespace

ReverbSetWidget::ReverbSetWidget(QWidget* parent) : QWidget(parent), text_(tr("未设置")) {
    setWindowFlag(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
}

// The drag bubble and the typing field are made on first use: a window holds a fader, a knob and
// a reverb bar per track, and most of them are never dragged or typed into.
WidgetValueIndicator* ReverbSetWidget::bubble() {
    if (bubble_ == nullptr) {
        bubble_ = new WidgetValueIndicator(this);
    }
    return bubble_;
}

FocusClearLineEdit* ReverbSetWidget::line_edit() {
    if (line_edit_ == nullptr) {
        line_edit_ = new FocusClearLineEdit(this);
        // In this widget's own coordinates: the field covers the left end of the bar.
        line_edit_->setGeometry(0, 0, 40, 12);
        connect(line_edit_, &FocusClearLineEdit::CommitValue, this, &ReverbSetWidget::CommitTyped);
    }
    return line_edit_;
}

// The level is stored as given; only typed text is clamped here.
void ReverbSetWidget::SetValue(const QString& text, float db) {
    text_ = text;
    value_ = db;
    update();
}

// Switching off hides the strip but keeps value_, so switching on again shows the same level.
void ReverbSetWidget::SetActive(bool active) {
    active_ = active;
    update();
}

// The scale is built from the current width on each call, so a resize needs no extra step.
double ReverbSetWidget::PixelToDb(int x) const { return DecibelScale::ForReverb(width()).PixelToDb(x); }

int ReverbSetWidget::DbToPixel(double db) const { return DecibelScale::ForReverb(width()).DbToPixel(db); }

void ReverbSetWidget::mousePressEvent(QMouseEvent* event) {
    if (!active_) {
        // An ignored event goes on to the parent widget, so a bar that is switched off does not
        // swallow clicks.
        event->ignore();
        return;
    }
    dragging_ = true;
    // The level jumps to the pointer at once. ValueChange is not emitted here, so a click without
    // a move is reported by CommitValue alone.
    value_ = static_cast<float>(PixelToDb(static_cast<int>(event->position().x())));
    bubble()->SetText(QString::number(value_, 'f', 1));
    bubble()->PlaceUnder(this, event->globalPosition(), kReverbBubbleOffset);
    bubble()->show();
    update();
}

void ReverbSetWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!active_) {
        event->ignore();
        return;
    }
    if (!dragging_) {
        return;
    }
    const int x = static_cast<int>(event->position().x());
    value_ = static_cast<float>(PixelToDb(x));
    bubble()->SetText(x < 2 ? QStringLiteral("-∞") : QString::number(value_, 'f', 1));
    bubble()->PlaceUnder(this, event->globalPosition(), kReverbBubbleOffset);
    update();
    emit ValueChange(value_);
}

void ReverbSetWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (!active_) {
        event->ignore();
        return;
    }
    dragging_ = false;
    if (bubble_ != nullptr) {
        bubble_->hide();
    }
    emit CommitValue(value_);
}

void ReverbSetWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!active_) {
        event->ignore();
        return;
    }
    line_edit()->setText(QString::number(value_, 'f', 1));
    line_edit()->show();
    line_edit()->selectAll();
    line_edit()->setFocus();
}

// Called by the field's own signal, so line_edit_ exists. Text that is not a number reads as 0
// before the clamp.
void ReverbSetWidget::CommitTyped(const QString& text) {
    line_edit_->hide();
    value_ = static_cast<float>(std::clamp(text.toDouble(), DecibelScale::kMinDb, DecibelScale::kMaxDb));
    emit CommitValue(value_);
    update();
}

void ReverbSetWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.fillRect(rect(), theme::Colour(THEME_BASE));
    // The level runs along the bottom edge: filled behind the preset's name it read as a red
    // block with the name on it, not as a level.
    if (active_) {
        // Never taller than the widget: at height 18 the strip is 3 px from y = 15, at height 2 it
        // is 2 px from y = 0.
        const int strip = std::min(kLevelStripHeight, height());
        painter.fillRect(QRect(0, height() - strip, DbToPixel(value_), strip), theme::Colour(THEME_ACCENT));
    }
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = painter.font();
    font.setPointSize(9);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(5, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

}  // namespace zerlin
