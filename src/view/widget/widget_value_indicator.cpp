/*
 * Shows a short text in a small window of its own that follows the pointer sideways at a fixed
 * distance from a control. The caller sets the text, places the bubble and shows it; nothing here
 * shows or hides it after construction.
 */
#include "view/widget/widget_value_indicator.h"

#include "view/theme/palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace zerlin {

WidgetValueIndicator::WidgetValueIndicator(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    // The tool-tip type makes this a top-level window despite its parent, so it is not clipped to
    // the control and move() takes global coordinates.
    setWindowFlags(Qt::FramelessWindowHint | Qt::ToolTip);
    setFixedSize(45, 25);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    label_ = new QLabel(this);
    label_->setAttribute(Qt::WA_TranslucentBackground);
    label_->setStyleSheet(QStringLiteral("color: white;font-size:12px;"));
    label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(label_);
    hide();
}

void WidgetValueIndicator::SetText(const QString& text) { label_->setText(text); }

QString WidgetValueIndicator::Text() const { return label_->text(); }

void WidgetValueIndicator::MoveTo(QPointF pointer, QPoint top_left, double offset) {
    QRect box = rect();
    box.moveCenter(pointer.toPoint());
    box.moveBottom(static_cast<int>(top_left.y() + offset));
    // The box's bottom edge becomes the window's top: pointer x 300, control top 100 and offset 20
    // give (278, 120).
    move(box.bottomLeft());
}

void WidgetValueIndicator::PlaceUnder(const QWidget* control, QPointF global_pointer, double offset) {
    const QPoint left = control->mapToGlobal(QPoint(0, 0));
    const QPoint right = control->mapToGlobal(control->rect().bottomRight());
    // A control from x = 100 to 179 holds a pointer at 250 to 179. The clamp needs a control at
    // least 1 px wide.
    const QPointF at(std::clamp<double>(global_pointer.x(), left.x(), right.x()), global_pointer.y());
    MoveTo(at, left, offset);
}

void WidgetValueIndicator::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme::Colour(THEME_VALUE_FRAME), 1));
    painter.setBrush(theme::Colour(THEME_BASE));
    painter.drawRoundedRect(rect(), 2, 2);
}

}  // namespace zerlin
