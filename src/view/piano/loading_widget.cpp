#include "view/piano/loading_widget.h"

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
    painter.setPen(QColor(0xB1, 0xB3, 0xB4));
    painter.drawText(QPointF(22, 14), tr("歌声合成中..."));
    const QRectF ring(4, 4, 12, 12);
    painter.setPen(QPen(QColor(0x66, 0x66, 0x66), 2));
    painter.drawEllipse(ring);
    painter.setPen(QPen(QColor(0xB1, 0xB3, 0xB4), 2));
    // Negative angles turn clockwise; QPainter counts in 1/16 degree.
    painter.drawArc(ring, -576 * (frame_ % 20), 1152);
    ++frame_;
}

}  // namespace zerlin
