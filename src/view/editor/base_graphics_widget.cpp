/*
 * Keeps two overlay bars and the view's hidden native scroll bars in step, and turns pointer and
 * wheel input into scrolling. Middle-button panning and the auto-scroll timer set a value on an
 * overlay bar, whose valueChanged signal moves the native bar and so the view; the native bar's
 * own signal then brings SyncScrollBars, which copies the state back with the overlay's signals
 * blocked. This loop exists only after InstallOverlayBars has run. A press records the starting
 * state that later moves measure from, and a release clears it.
 */
#include "view/editor/base_graphics_widget.h"

#include <QApplication>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <optional>

#include "view/editor/base_scrollbar.h"

namespace zerlin {

BaseGraphicsWidget::BaseGraphicsWidget(QWidget* parent) : QGraphicsView(parent) {
    // A scene smaller than the viewport sits in the top-left corner instead of Qt's default
    // centre.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFocusPolicy(Qt::StrongFocus);
    setCacheMode(QGraphicsView::CacheBackground);
    setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    // Off hides the native bars but leaves their range and value working, which the rest of the
    // class relies on.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto_scroll_timer_ = new QTimer(this);
    auto_scroll_timer_->setInterval(kAutoScrollIntervalMs);
    connect(auto_scroll_timer_, &QTimer::timeout, this, &BaseGraphicsWidget::OnAutoScrollTimer);
}

bool BaseGraphicsWidget::IsAutoScrolling() const { return auto_scroll_timer_->isActive(); }

// The connections are not unique, so a second call with the same bars would run each slot twice
// per change.
void BaseGraphicsWidget::InstallOverlayBars(BaseScrollbar* horizontal, BaseScrollbar* vertical) {
    SetHorizontalBar(horizontal);
    SetVerticalBar(vertical);
    for (QScrollBar* native : {horizontalScrollBar(), verticalScrollBar()}) {
        connect(native, &QScrollBar::valueChanged, this, &BaseGraphicsWidget::SyncScrollBars);
        connect(native, &QScrollBar::rangeChanged, this, &BaseGraphicsWidget::SyncScrollBars);
    }
    connect(horizontal, &QAbstractSlider::valueChanged, horizontalScrollBar(), &QScrollBar::setValue);
    connect(vertical, &QAbstractSlider::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
}

// Keeps a 4 px gap to the edges and leaves the corner to the vertical bar. With a width of 800, no
// margins and a shown vertical bar 8 wide, the horizontal bar gets x 4 and width 784, ending where
// the vertical one starts, at 788.
void BaseGraphicsWidget::UpdateScrollBarGeometry() {
    const QMargins m = viewportMargins();
    const int inset = GetOverlayBottomInset();
    const int hb = horizontal_bar_ != nullptr ? horizontal_bar_->sizeHint().height() : 0;
    const int vb = vertical_bar_ != nullptr ? vertical_bar_->sizeHint().width() : 0;
    if (horizontal_bar_ != nullptr) {
        const bool vertical_shown = vertical_bar_ != nullptr && vertical_bar_->isVisible();
        horizontal_bar_->setGeometry(m.left() + 4, height() - m.bottom() - hb - inset - 4,
                                     width() - m.left() - m.right() - 8 - (vertical_shown ? vb : 0), hb);
        horizontal_bar_->update();
    }
    if (vertical_bar_ != nullptr) {
        const bool horizontal_shown = horizontal_bar_ != nullptr && horizontal_bar_->isVisible();
        vertical_bar_->setGeometry(width() - m.right() - vb - 4, m.top() + 4, vb,
                                   height() - m.top() - m.bottom() - 8 - (horizontal_shown ? hb : 0) - inset);
        // Only the vertical bar is hidden when the scene fits; the horizontal bar's visibility is
        // left as it was.
        vertical_bar_->setVisible(sceneRect().height() > vertical_bar_->height());
        vertical_bar_->update();
    }
}

void BaseGraphicsWidget::SendResizeEvent(QWidget* widget) {
    // sendEvent delivers before it returns, so the event can live on the stack; old and new size
    // are equal.
    QResizeEvent event(widget->size(), widget->size());
    QCoreApplication::sendEvent(widget, &event);
}

void BaseGraphicsWidget::SyncScrollBars() {
    // The background is cached, so it has to be dropped here to be painted anew for the new
    // position or range.
    resetCachedContent();
    const std::pair<QScrollBar*, BaseScrollbar*> pairs[] = {{horizontalScrollBar(), horizontal_bar_},
                                                           {verticalScrollBar(), vertical_bar_}};
    for (const auto& [native, overlay] : pairs) {
        if (overlay == nullptr) {
            continue;
        }
        // The overlay writes its value back to the native bar; this copy must not echo.
        const QSignalBlocker blocker(overlay);
        // The range goes first because setValue clamps to the current range: a native value of 500
        // would be cut to 100 by an old range of 0 to 100.
        overlay->setRange(native->minimum(), native->maximum());
        overlay->setValue(native->value());
        overlay->setPageStep(native->pageStep());
        overlay->setSingleStep(native->singleStep());
        overlay->update();
    }
    UpdateScrollBarGeometry();
}

void BaseGraphicsWidget::mousePressEvent(QMouseEvent* event) {
    press_view_point_ = event->position();
    press_scene_point_ = mapToScene(event->position().toPoint());
    pressed_ = true;
    press_button_ = event->button();
    panning_ = press_button_ == Qt::MiddleButton;
    // Panning adds the whole travel since the press to these values, so rounding does not build up
    // from move to move.
    horizontal_value_at_press_ = horizontal_bar_ != nullptr ? horizontal_bar_->value() : 0;
    vertical_value_at_press_ = vertical_bar_ != nullptr ? vertical_bar_->value() : 0;
    QGraphicsView::mousePressEvent(event);
}

void BaseGraphicsWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    if (panning_) {
        const double dx = pos.x() - press_view_point_.x();
        const double dy = pos.y() - press_view_point_.y();
        const QRectF moved =
            mapToScene(QRect(0, 0, static_cast<int>(std::abs(dx)), static_cast<int>(std::abs(dy)))).boundingRect();
        const int w = static_cast<int>(moved.width());
        const int h = static_cast<int>(moved.height());
        if (horizontal_bar_ != nullptr) {
            // The value runs against the pointer so that the content follows it: from 300, a drag
            // to the right worth 40 scene units gives 260.
            horizontal_bar_->setValue(horizontal_value_at_press_ + (dx >= 0 ? -w : w));
        }
        if (vertical_bar_ != nullptr) {
            vertical_bar_->setValue(vertical_value_at_press_ + (dy >= 0 ? -h : h));
        }
        // Panning is the view's own gesture; the scene never sees these moves.
        return;
    }
    if (pressed_ && press_button_ == Qt::LeftButton) {
        const QPointF scene = mapToScene(pos.toPoint());
        // Measured between scene points, so scrolling since the press counts too; a click that
        // merely trembles near an edge starts nothing.
        const double distance = std::abs(scene.x() - press_scene_point_.x()) + std::abs(scene.y() - press_scene_point_.y());
        if (distance > QApplication::startDragDistance()) {
            UpdateAutoScroll(pos);
        }
    }
    QGraphicsView::mouseMoveEvent(event);
}

// Picks a single direction from a 10 px band along each edge. Left and right are tested first, so
// in a corner they win over up and down.
void BaseGraphicsWidget::UpdateAutoScroll(const QPointF& p) {
    auto_scroll_direction_ = 0;
    std::optional<double> overshoot;
    const double right = viewport()->width();
    const double bottom = viewport()->height();
    if (p.x() < 10) {
        auto_scroll_direction_ = 2;
        if (p.x() < 0) {
            overshoot = -p.x();
        }
    } else if (right - p.x() < 10) {
        auto_scroll_direction_ = 3;
        if (p.x() > right) {
            overshoot = p.x() - right;
        }
    } else if (p.y() < 10) {
        auto_scroll_direction_ = 1;
        if (p.y() < 0) {
            overshoot = -p.y();
        }
    } else if (bottom - p.y() < 10) {
        auto_scroll_direction_ = 4;
        if (p.y() > bottom) {
            overshoot = p.y() - bottom;
        }
    }
    if (auto_scroll_direction_ == 0) {
        auto_scroll_timer_->stop();
        return;
    }
    // Inside the edge band the last speed stays; only a pointer beyond the edge changes it.
    if (overshoot) {
        // The speed grows with the distance past the edge: 60 px gives 0.2, while 3 px would give
        // 0.01 and is raised to the minimum of 0.02.
        auto_scroll_speed_ = std::max(*overshoot / 300, kMinAutoScrollSpeed);
    }
    // Starting a running timer restarts its interval, so a dense stream of moves could put the
    // tick off again and again.
    if (!auto_scroll_timer_->isActive()) {
        auto_scroll_timer_->start();
    }
}

// Keeps the view moving while the pointer rests, when no move events arrive. The overlay bar
// clamps the new value to its range, so at the end of the range the ticks change nothing.
void BaseGraphicsWidget::OnAutoScrollTimer() {
    BaseScrollbar* bar = auto_scroll_direction_ == 1 || auto_scroll_direction_ == 4 ? vertical_bar_ : horizontal_bar_;
    if (bar == nullptr || auto_scroll_direction_ == 0) {
        return;
    }
    // Rounded up so that a slow speed still moves: a single step of 20 at speed 0.02 is 0.4, which
    // becomes 1.
    const int step = static_cast<int>(std::ceil(bar->singleStep() * auto_scroll_speed_));
    const bool backward = auto_scroll_direction_ == 1 || auto_scroll_direction_ == 2;
    bar->setValue(bar->value() + (backward ? -step : step));
}

void BaseGraphicsWidget::mouseReleaseEvent(QMouseEvent* event) {
    panning_ = false;
    pressed_ = false;
    press_button_ = Qt::NoButton;
    press_scene_point_ = QPointF();
    press_view_point_ = QPointF();
    horizontal_value_at_press_ = 0;
    vertical_value_at_press_ = 0;
    auto_scroll_direction_ = 0;
    auto_scroll_timer_->stop();
    // The edge band reuses the last speed, so without this reset the next drag would begin as fast
    // as this one ended.
    auto_scroll_speed_ = kMinAutoScrollSpeed;
    QGraphicsView::mouseReleaseEvent(event);
}

void BaseGraphicsWidget::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ShiftModifier)) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    // The vertical wheel scrolls horizontally, at a sixteenth of the distance.
    const QPoint delta = event->angleDelta();
    // Integer division turns a wheel notch of 120 into 7. The axes are swapped, so a sideways
    // delta scrolls vertically.
    QWheelEvent horizontal(event->position(), event->globalPosition(),
                           event->pixelDelta().isNull() ? QPoint() : event->pixelDelta(), QPoint(delta.y() / 16, delta.x()),
                           event->buttons(), event->modifiers(), event->phase(), event->inverted(), event->source(),
                           event->pointingDevice());
    QGraphicsView::wheelEvent(&horizontal);
    // Qt looks at the original event to decide whether the parent gets it, so the copy's outcome
    // is carried over.
    event->setAccepted(horizontal.isAccepted());
}

void BaseGraphicsWidget::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    // A resize need not change a native range, and then no signal would bring the overlays to
    // their new place.
    UpdateScrollBarGeometry();
}

}  // namespace zerlin
