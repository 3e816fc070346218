/*
 * Turns a ring by repainting it at a growing angle. The timer drives refresh(), which steps the
 * angle and requests a paint; the paint handler builds the same ring each time and lets the
 * painter's rotation do the turning.
 */
#include "view/widget/zl_spinner.h"

#include "view/theme/palette.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace zerlin {

ZLSpinner::ZLSpinner(QWidget* parent) : QWidget(parent) {
    connect(&timer_, &QTimer::timeout, this, &ZLSpinner::refresh);
    timer_.start(2);
}

void ZLSpinner::refresh() {
    angle_ = angle_ == 359 ? 0 : angle_ + 1;
    update();
}

void ZLSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(width() / 2, height() / 2);
    // The drawing uses a 200-unit square around the centre, so the ring takes 40% of the shorter
    // side: at 100 px the scale is 0.5 and the ring is 40 px across.
    const double scale = std::min(width(), height()) / 200.0;
    painter.scale(scale, scale);

    QConicalGradient gradient(0, 0, 0);
    gradient.setColorAt(0, theme::Colour(THEME_LOADING_FROM));
    gradient.setColorAt(1, theme::Colour(THEME_LOADING_TO));

    QPainterPath ring;
    ring.moveTo(0, 0);
    ring.arcTo(QRectF(-40, -40, 80, 80), 0, 270);
    QPainterPath hole;
    hole.addEllipse(QRectF(-30, -30, 60, 60));
    ring = ring.subtracted(hole);

    painter.setBrush(gradient);
    painter.setPen(Qt::NoPen);
    // The brush follows the painter's transform too, so the gradient turns together with the gap.
    painter.rotate(angle_);
    painter.drawPath(ring);
}

}  // namespace zerlin
