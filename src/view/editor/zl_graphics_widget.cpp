#include "view/editor/zl_graphics_widget.h"

#include <QNativeGestureEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

#include "view/editor/scaled_x_axis.h"

namespace zerlin {

ZLGraphicsWidget::ZLGraphicsWidget(QWidget* parent) : BaseGraphicsWidget(parent) {
    setDragMode(QGraphicsView::RubberBandDrag);
    scale_x_ = new ScaledXAxis(this);
    connect(scale_x_, &BaseScale::ScaleChanged, viewport(), qOverload<>(&QWidget::update));
    connect(scale_x_, &BaseScale::OtherWidgetNativeEventChanged, this, &ZLGraphicsWidget::HandleZoomGesture);
    connect(scale_x_, &BaseScale::OtherWidgetScrollChanged, this, [this](QWheelEvent* event) { wheelEvent(event); });
    connect(scale_x_, &BaseScale::OtherWidgetScaleXChanged, this, &ZLGraphicsWidget::ZoomXAt);
}

void ZLGraphicsWidget::UpdateTimeLine() {}

void ZLGraphicsWidget::ScrollTickToViewX(int tick, int x) {
    const double tick_x = scale_x_->TickToSceneX(tick);
    const double at_x = ScaledXAxis::MapViewXToScene(this, x);
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(bar->value() - static_cast<int>(at_x - tick_x));
}

bool ZLGraphicsWidget::ZoomXAt(double delta, QPointF pos) {
    const double factor = (delta / 120 * 0.2 + 1) * scale_x_->factor();
    const int anchor = scale_x_->SceneXToTick(ScaledXAxis::MapViewXToScene(this, std::round(pos.x())));
    scale_x_->set_scale_factor(factor);
    ScrollTickToViewX(anchor, static_cast<int>(pos.x()));
    UpdateTimeLine();
    return true;
}

bool ZLGraphicsWidget::HandleZoomGesture(QNativeGestureEvent* event) {
    if (event->gestureType() != Qt::ZoomNativeGesture) {
        return false;
    }
    const int centre = viewport()->width() / 2;
    const int anchor = scale_x_->SceneXToTick(ScaledXAxis::MapViewXToScene(this, centre));
    scale_x_->set_scale_factor((event->value() + 1) * scale_x_->factor());
    ScrollTickToViewX(anchor, centre);
    event->accept();
    return true;
}

bool ZLGraphicsWidget::event(QEvent* event) {
    const bool handled = BaseGraphicsWidget::event(event);
    if (event->type() == QEvent::NativeGesture) {
        return HandleZoomGesture(static_cast<QNativeGestureEvent*>(event)) || handled;
    }
    return handled;
}

void ZLGraphicsWidget::mouseReleaseEvent(QMouseEvent* event) { BaseGraphicsWidget::mouseReleaseEvent(event); }

void ZLGraphicsWidget::wheelEvent(QWheelEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool ctrl = (modifiers & Qt::ControlModifier) != 0;
    const bool shift = (modifiers & Qt::ShiftModifier) != 0;
    if (ctrl && !shift) {
        ZoomXAt(event->angleDelta().y(), event->position());
        return;
    }
    if (ctrl && shift && ZoomYAt(event->angleDelta().y(), event->position())) {
        return;
    }
    BaseGraphicsWidget::wheelEvent(event);
}

void ZLGraphicsWidget::resizeEvent(QResizeEvent* event) {
    BaseGraphicsWidget::resizeEvent(event);
    UpdateTimeLine();
    scale_x_->set_scale_factor(scale_x_->factor());
}

}  // namespace zerlin
