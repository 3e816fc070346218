/*
 * A timer requests repaints while running, and painting itself advances the frame that sets the
 * angle of the arc.
 */
#include "view/piano/loading_widget.h"

#include "view/theme/palette.h"

#include <QPainter>
#include <QTimer>

namespace zerlin {

LoadingWidget::LoadingWidget(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    setFixedSize(90, 20);
    connect(timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void LoadingWidget::Start() {
    frame_ = 0;
    running_ = true;
    timer_->start(kIntervalMs);
}

void LoadingWidget::Stop() {
    running_ = false;
    timer_->stop();
    // With the timer stopped, this last repaint is what clears the text and ring, since painting
    // returns early once not running.
    update();
}

void LoadingWidget::paintEvent(QPaintEvent* /*event*/) {
    if (!running_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    painter.setPen(theme::Colour(THEME_TEXT_LOADING));
    painter.drawText(QPointF(22, 14), tr("歌声合成中..."));
    const QRectF ring(4, 4, 12, 12);
    painter.setPen(QPen(theme::Colour(THEME_STROKE_GREY), 2));
    painter.drawEllipse(ring);
    // The arc spans 1152 / 16 = 72 degrees and moves on 576 / 16 = 36 degrees a frame, so ten
    // frames make one turn.
    painter.setPen(QPen(theme::Colour(THEME_TEXT_LOADING), 2));
    // Negative angles turn clockwise; QPainter counts in 1/16 degree.
    painter.drawArc(ring, -576 * (frame_ % 20), 1152);
    ++frame_;
}

}  // namespace zerlin
