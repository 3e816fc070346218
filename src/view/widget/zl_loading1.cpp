/*
 * Animates a spinner from one piece of state: a repeating timer advances the angle and asks for a
 * repaint, and the paint handler draws a faint full ring with a red arc over it at that angle.
 */
#include "view/widget/zl_loading1.h"

#include <QPainter>
#include <QPen>
#include <QTimer>

namespace zerlin {

ZlLoading1::ZlLoading1(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    connect(timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + kStepDegrees) % 360;
        update();
    });
    timer_->start(kFrameMs);
}

void ZlLoading1::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = qMin(width(), height());
    const qreal pen_width = qMax<qreal>(2.0, side / 14.0);
    // A stroke is centred on its path, so the ring is inset by a full pen width to stay inside the
    // widget: a side of 140 gives a pen of 10 and a ring 120 across.
    const QRectF ring((width() - side) / 2.0 + pen_width, (height() - side) / 2.0 + pen_width,
                      side - 2 * pen_width, side - 2 * pen_width);
    painter.setPen(QPen(QColor(255, 255, 255, 60), pen_width));
    painter.drawEllipse(ring);
    QPen arc(QColor(0xFF, 0x3A, 0x3A), pen_width);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise; turning clockwise reads as progress.
    painter.drawArc(ring, -angle_ * 16, 100 * 16);
}

}  // namespace zerlin
