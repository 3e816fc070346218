/*
 * Shows a modal square with a ring of dots that appears to turn until it is stopped or its time
 * runs out. StartLoading places the dialog and starts two timers: one steps the ring, the other
 * calls StopLoading at the deadline. The dots stay where they are; their colours and radii move
 * round the ring between them.
 */
#include "view/widget/zl_loading.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>

#include "view/theme/palette.h"
#include "view/widget/screen_util.h"

namespace zerlin {

ZLLoading::ZLLoading(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(150, 150);
    setModal(true);

    dot_colours_.fill(theme::Colour(THEME_TEXT));
    const int cx = width() / 2;
    const int cy = height() / 2;
    const int r = ring_radius_;
    const int d = dot_offset_;
    // The diagonal dots sit at two thirds of the radius on each axis, not at r / sqrt(2).
    const int q = (2 * r) / 3;
    // Listed clockwise from the left-hand dot. Step relies on neighbours in the array being
    // neighbours on the ring.
    dot_centres_ = {QPoint(cx - r - d, cy - d),     QPoint(cx - q - d, cy - q - d), QPoint(cx - d, cy - r - d),
                    QPoint(cx + q - d, cy - q - d), QPoint(cx + r - d, cy - d),     QPoint(cx + q - d, cy + q - d),
                    QPoint(cx - d, cy + r - d),     QPoint(cx - q - d, cy + q - d)};

    animation_timer_ = new QTimer(this);
    connect(animation_timer_, &QTimer::timeout, this, &ZLLoading::Step);
    stop_timer_ = new QTimer(this);
    // A coarse timer may round a 15-s deadline by hundreds of ms; keep the count exact.
    stop_timer_->setTimerType(Qt::PreciseTimer);
    connect(stop_timer_, &QTimer::timeout, this, &ZLLoading::StopLoading);
}

ZLLoading::~ZLLoading() = default;

void ZLLoading::StartLoading() {
    // A second call while the dialog is showing does not extend the deadline.
    if (isVisible()) {
        return;
    }
    move(ScreenUtil::GetInstance()->GetCenterPos(width(), height()));
    // Returns at once: other windows are blocked, but the caller carries on.
    show();
    stop_timer_->setSingleShot(true);
    stop_timer_->start(kStopAfterMs);
    animation_timer_->start(kStepMs);
}

// Serves both the deadline and callers, and does nothing when called again after stopping.
void ZLLoading::StopLoading() {
    if (stop_timer_->isActive()) {
        stop_timer_->stop();
    }
    if (animation_timer_->isActive()) {
        animation_timer_->stop();
    }
    if (isVisible()) {
        close();
    }
}

void ZLLoading::Step() {
    // The last entry moves to the front, so each value passes to the next dot clockwise.
    std::rotate(dot_colours_.begin(), dot_colours_.end() - 1, dot_colours_.end());
    std::rotate(dot_radii_.begin(), dot_radii_.end() - 1, dot_radii_.end());
    update();
}

void ZLLoading::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::Colour(THEME_SHADE, 100));
    painter.drawRoundedRect(rect(), 5, 5, Qt::AbsoluteSize);
    // Set after the background is drawn, so only the dots shift.
    painter.translate(7, 0);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < kDots; ++i) {
        QPen pen(dot_colours_[i], 1, Qt::CustomDashLine);
        painter.setPen(pen);
        painter.setBrush(dot_colours_[i]);
        painter.drawEllipse(dot_centres_[i], dot_radii_[i], dot_radii_[i]);
    }
}

}  // namespace zerlin
