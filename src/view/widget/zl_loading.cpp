#include "view/widget/zl_loading.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace zerlin {

namespace {

constexpr int kSide = 150;
constexpr int kRingRadius = 30;
constexpr int kDotOffset = 5;

}  // namespace

ZLLoading::ZLLoading(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kSide, kSide);
    setModal(true);

    animation_timer_ = new QTimer(this);
    animation_timer_->setInterval(100);
    connect(animation_timer_, &QTimer::timeout, this, &ZLLoading::Step);
    stop_timer_ = new QTimer(this);
    stop_timer_->setSingleShot(true);
    stop_timer_->setInterval(15000);
    connect(stop_timer_, &QTimer::timeout, this, &ZLLoading::StopLoading);
}

ZLLoading::~ZLLoading() = default;

void ZLLoading::StartLoading() {
    if (isVisible()) {
        return;
    }
    if (const QWidget* window = QApplication::activeWindow(); window != nullptr && window != this) {
        const QRect frame = window->frameGeometry();
        move(frame.x() + frame.width() / 2 - width() / 2, frame.y() + frame.height() / 2 - height() / 2);
    }
    animation_timer_->start();
    stop_timer_->start();
    show();
}

void ZLLoading::StopLoading() {
    animation_timer_->stop();
    stop_timer_->stop();
    if (isVisible()) {
        close();
    }
}

void ZLLoading::Step() {
    std::rotate(std::begin(dot_radii_), std::end(dot_radii_) - 1, std::end(dot_radii_));
    update();
}

void ZLLoading::paintEvent(QPaintEvent*) {
    const int cx = width() / 2;
    const int cy = height() / 2;
    const int r = kRingRadius;
    const int d = kDotOffset;
    const int q = 2 * r / 3;
    const QPoint centres[kDots] = {{cx - r - d, cy - d},     {cx - q - d, cy - q - d}, {cx - d, cy - r - d},
                                   {cx + q - d, cy - q - d}, {cx + r - d, cy - d},     {cx + q - d, cy + q - d},
                                   {cx - d, cy + r - d},     {cx - q - d, cy + q - d}};
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    for (int i = 0; i < kDots; ++i) {
        painter.drawEllipse(centres[i], dot_radii_[i], dot_radii_[i]);
    }
}

}  // namespace zerlin
