/*
 * Draws the spinner and ties it to the task list it owns a pointer to. Tasks pass straight through
 * to the list, and the list's TaskUiChanged comes back to decide whether the spinner is visible
 * and turning. The animation only changes angle_ and asks for a repaint; paintEvent does the
 * drawing from angle_ and hover_.
 */
#include "view/task/task_loading.h"

#include <QCursor>
#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPropertyAnimation>

#include "view/task/task_layout.h"
#include "view/task/task_model.h"
#include "view/theme/palette.h"

namespace zerlin {

TaskLoading::TaskLoading(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
    animation_ = new QPropertyAnimation(this, QByteArray(), this);
    animation_->setStartValue(0);
    // Qt counts angles counterclockwise, so running down to -360 turns the arc clockwise, one turn
    // in 800 ms, repeated until stopped.
    animation_->setEndValue(-360);
    animation_->setDuration(800);
    animation_->setLoopCount(-1);
    animation_->setEasingCurve(QEasingCurve::OutSine);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        angle_ = value.toInt();
        update();
    });
    // Parented to the spinner's parent, not the spinner; its Popup flag makes it a window of its
    // own, positioned in screen coordinates.
    layout_ = new TaskLayout(parent);
    layout_->hide();
    connect(layout_, &TaskLayout::TaskUiChanged, this, &TaskLoading::OnTaskUiChanged);
}

void TaskLoading::AddTask(std::shared_ptr<TaskModel> task) { layout_->AddTask(std::move(task)); }

bool TaskLoading::IsTurning() const { return animation_->state() == QAbstractAnimation::Running; }

void TaskLoading::OnTaskUiChanged(bool has_task, bool running) {
    if (has_task) {
        show();
        if (running) {
            if (animation_->state() != QAbstractAnimation::Running) {
                animation_->start();
            }
        } else {
            // Stopping keeps the last angle_, so the arc rests where it was.
            animation_->stop();
        }
        return;
    }
    layout_->hide();
    hide();
    animation_->stop();
}

void TaskLoading::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    layout_->setVisible(!layout_->isVisible());
    const QPoint cursor = QCursor::pos();
    // Puts the list's bottom-right corner at the cursor: with the cursor at (1000, 800) the 400 by
    // 183 list goes to (600, 617).
    layout_->move(cursor.x() - layout_->width(), cursor.y() - layout_->height());
}

void TaskLoading::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hover_ = true;
    update();
}

void TaskLoading::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hover_ = false;
    update();
}

void TaskLoading::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::Colour(THEME_PANEL));
    const int radius = width() / 2;
    painter.drawEllipse(centre, radius, radius);

    painter.setPen(QPen(theme::Colour(THEME_TITLE_BAR), 6));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, 14, 14);

    // At 48 pixels wide this gives a 34-pixel square at 7, shrunk to 28 at 10: radius 14 around
    // the centre, so the arc lies on the ring drawn above.
    const QRectF arc_rect = QRectF((width() - 34) / 2, (height() - 34) / 2, 34, 34).adjusted(3, 3, -3, -3);
    QPainterPath path;
    path.arcMoveTo(arc_rect, angle_);
    path.arcTo(arc_rect, angle_, 90);
    QPainterPathStroker stroker;
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    // The stroker's default width is 1, and the 5-pixel pen adds 2.5 on each side, so the arc
    // comes out 6 wide like the ring.
    const QPainterPath outline = stroker.createStroke(path);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 5));
    painter.setOpacity(hover_ ? 1.0 : 0.6);
    painter.drawPath(outline);
}

}  // namespace zerlin
