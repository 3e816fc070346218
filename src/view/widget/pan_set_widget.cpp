#include "view/widget/pan_set_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>

#include "view/theme/palette.h"
#include "view/widget/focus_clear_line_edit.h"
#include "view/widget/widget_value_indicator.h"

namespace zerlin {

namespace {

constexpr double kPanBubbleOffset = 25;
constexpr double kSweepDegrees = 140;

}  // namespace

PanSetWidget::PanSetWidget(QWidget* parent) : QWidget(parent) {
    setFixedSize(22, 22);
}

// The drag bubble and the typing field are made on first use: a window holds a fader, a knob and
// a reverb bar per track, and most of them are never dragged or typed into.
WidgetValueIndicator* PanSetWidget::bubble() {
    if (bubble_ == nullptr) {
        bubble_ = new WidgetValueIndicator(this);
    }
    return bubble_;
}

FocusClearLineEdit* PanSetWidget::line_edit() {
    if (line_edit_ == nullptr) {
        line_edit_ = new FocusClearLineEdit(this);
        line_edit_->setGeometry(-2, 2, 26, 18);
        connect(line_edit_, &FocusClearLineEdit::CommitValue, this, &PanSetWidget::CommitTyped);
    }
    return line_edit_;
}

void PanSetWidget::SetValue(float value) {
    value_ = value;
    update();
}

void PanSetWidget::mousePressEvent(QMouseEvent* event) {
    value_at_press_ = value_;
    press_x_ = event->position().x();
    press_y_ = event->position().y();
    bubble()->PlaceUnder(this, event->globalPosition(), kPanBubbleOffset);
    bubble()->show();
    dragging_ = true;
}

void PanSetWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        return;
    }
    DragTo(event->position());
    update();
    bubble()->PlaceUnder(this, event->globalPosition(), kPanBubbleOffset);
    Commit(false);
}

void PanSetWidget::mouseReleaseEvent(QMouseEvent* /*event*/) {
    Commit(true);
    if (bubble_ != nullptr) {
        bubble_->hide();
    }
    dragging_ = false;
}

void PanSetWidget::mouseDoubleClickEvent(QMouseEvent* /*event*/) {
    line_edit()->setText(QString::number(value_ * 10, 'f', 1));
    line_edit()->show();
    line_edit()->selectAll();
    line_edit()->setFocus();
}

void PanSetWidget::DragTo(QPointF pos) {
    // A knob turns with either drag: right or up is to the right, whichever the hand moved more.
    const double dx = pos.x() - press_x_;
    const double dy = press_y_ - pos.y();
    const double moved = std::abs(dx) >= std::abs(dy) ? dx : dy;
    value_ = std::clamp(moved / 200.0 * 2.0 + value_at_press_, -1.0, 1.0);
}

void PanSetWidget::CommitTyped(const QString& text) {
    line_edit_->hide();
    // A typed value starts from the value shown, not from the last drag's start.
    value_at_press_ = value_;
    value_ = static_cast<float>(std::clamp(text.toDouble() / 10.0, -1.0, 1.0));
    Commit(true);
    update();
}

void PanSetWidget::Commit(bool final) {
    const QString side = value_ < 0 ? QStringLiteral("L ") : QStringLiteral("R ");
    bubble()->SetText(side + QString::number(std::abs(value_) * 10, 'f', 1));
    emit CommitValue(final, value_ * 10, value_at_press_ * 10);
}

void PanSetWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::Colour(THEME_BASE));
    painter.drawEllipse(QRectF(2, 2, width() - 4, height() - 4));

    const QRectF ring(1, 1, width() - 2, height() - 2);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(theme::Colour(THEME_HANDLE), 2));
    painter.drawArc(ring, 310 * 16, 280 * 16);
    painter.setPen(QPen(theme::Colour(THEME_TEXT_MUTED), 2));
    painter.drawArc(ring, 90 * 16, -static_cast<int>(value_ * kSweepDegrees) * 16);

    // Screen angles grow clockwise: 270 degrees points straight up.
    const double theta = qDegreesToRadians(value_ * kSweepDegrees + 270.0);
    const QPointF centre = ring.center();
    const double half = ring.width() / 2;
    painter.setPen(QPen(Qt::white, 2));
    painter.drawLine(centre, centre + QPointF(half * std::cos(theta), half * std::sin(theta)));
}

}  // namespace zerlin
