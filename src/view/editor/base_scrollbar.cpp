/*
 * Paints a handle over the range, value and page step that QAbstractSlider holds, and turns drags
 * on it into scrolling or zoom requests. HandleLength and HandleRect serve both painting and hit
 * testing, so what is seen is what can be grabbed. Moves without a press decide which part of the
 * handle is under the pointer; a press then freezes the starting point, value and handle length,
 * and later moves are measured from those. Dragging the body sets the value here, whereas dragging
 * an edge only emits a ratio, which a listener has to apply.
 */
#include "view/editor/base_scrollbar.h"

#include "view/theme/palette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace zerlin {

BaseScrollbar::BaseScrollbar(Qt::Orientation orientation, QWidget* parent) : QAbstractSlider(parent) {
    setOrientation(orientation);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAttribute(Qt::WA_NoSystemBackground, true);
    // A press relies on the part found by an earlier hover move, so moves must arrive with no
    // button held.
    setAttribute(Qt::WA_MouseTracking, true);
    if (orientation == Qt::Horizontal) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

QSize BaseScrollbar::sizeHint() const { return orientation() == Qt::Horizontal ? QSize(10, 8) : QSize(8, 50); }

int BaseScrollbar::BarLength() const { return orientation() == Qt::Horizontal ? width() : height(); }

int BaseScrollbar::Thickness() const { return orientation() == Qt::Horizontal ? height() : width(); }

double BaseScrollbar::AlongBar(const QPointF& point) const {
    return orientation() == Qt::Horizontal ? point.x() : point.y();
}

// The handle takes the page's share of range plus page: on a 200 px bar with range 0 to 300 and
// page 100 it is 100 * 200 / 400 = 50 px.
double BaseScrollbar::HandleLength() const {
    const double length = BarLength();
    // Summed as double because the difference of two int limits can overflow int.
    const double span = static_cast<double>(maximum()) - minimum() + pageStep();
    // No range and no page: the whole bar is visible, so the handle fills it.
    const double handle = span > 0 ? pageStep() * length / span : length;
    return std::max<double>(Thickness(), handle);
}

QRect BaseScrollbar::HandleRect() const {
    const double length = HandleLength();
    int offset = 0;
    // An empty range has its value at the minimum, so this test also avoids a division by zero.
    // With a 50 px handle on a 200 px bar and range 0 to 300, each unit is 0.5 px and value 150
    // lies at offset 75.
    if (value() != minimum()) {
        const double per_value = (BarLength() - length) / (static_cast<double>(maximum()) - minimum());
        offset = static_cast<int>(per_value * (static_cast<double>(value()) - minimum()));
    }
    const int along = static_cast<int>(length);
    return orientation() == Qt::Horizontal ? QRect(offset, 0, along, Thickness())
                                           : QRect(0, offset, Thickness(), along);
}

void BaseScrollbar::UpdateHoverPart(const QPointF& pos) {
    const QRect handle = HandleRect();
    if (!handle.contains(pos.toPoint())) {
        hover_part_ = 0;
        setCursor(Qt::ArrowCursor);
        return;
    }
    if (!scale_drag_enabled_) {
        hover_part_ = 1;
        return;
    }
    const double length = HandleLength();
    // Each edge zone is half of this: a 50 px handle on a bar 8 thick gives (4 + 8) / 2 = 6 px at
    // either end. On a short handle the zones overlap and the start edge, tested first, wins.
    const double edge = (length > 8 ? 4.0 : length / 2) + Thickness();
    const double half = edge / 2;
    const bool horizontal = orientation() == Qt::Horizontal;
    const double start = horizontal ? handle.left() : handle.top();
    const double end = horizontal ? handle.right() : handle.bottom();
    const double at = AlongBar(pos);
    if (at < start + half) {
        hover_part_ = 2;
    } else if (at > end - half) {
        hover_part_ = 3;
    } else {
        hover_part_ = 1;
        setCursor(Qt::ArrowCursor);
        return;
    }
    setCursor(Qt::SizeHorCursor);
    // The start edge moves while the end stays, and the other way round.
    emit userAskChangeScaleBegin(hover_part_ == 2 ? AnchorEnd : AnchorStart);
}

void BaseScrollbar::mousePressEvent(QMouseEvent* event) {
    if (hover_part_ == 0) {
        // Beside the handle: no page step.
        return;
    }
    pressed_ = true;
    press_point_ = event->position();
    value_at_press_ = value();
    // Zooming changes the handle during the drag, so the ratios need this fixed length as their
    // base.
    handle_length_at_press_ = HandleLength();
    event->accept();
}

void BaseScrollbar::mouseMoveEvent(QMouseEvent* event) {
    // During a drag the part is not worked out again, so the pointer may slide off the handle
    // without changing what the drag does.
    if (!pressed_) {
        UpdateHoverPart(event->position());
        update();
        return;
    }
    const double travel = AlongBar(event->position()) - AlongBar(press_point_);
    const double h0 = handle_length_at_press_;
    const int thickness = Thickness();
    if (hover_part_ == 1) {
        const double per_value = (BarLength() - HandleLength()) / (static_cast<double>(maximum()) - minimum());
        // An empty range or a handle filling the bar leaves nothing to scroll.
        if (std::isfinite(per_value) && per_value > 0) {
            // Emitted before setValue, so a listener still reads the old value.
            emit valueChangedByUser();
            // At 0.5 px per unit, 30 px of travel adds 60. The clamp comes before the cast because
            // converting a double outside int's range is undefined; setValue then applies the real
            // range.
            setValue(static_cast<int>(std::clamp(value_at_press_ + travel / per_value, -2147483648.0, 2147483647.0)));
        }
    } else if (hover_part_ == 3) {
        // The ratio is for the whole drag, not since the last move: 50 px pulled out by 25 gives
        // 1.5. A drag that would shrink the handle to the bar's thickness or less sends nothing.
        if (h0 + travel > thickness) {
            emit userAskChangeScale((h0 + travel) / h0);
        }
    } else if (hover_part_ == 2) {
        // Pulling the start edge back lengthens the handle, hence the minus: a travel of -25 on 50
        // px also gives 1.5.
        if (h0 - travel > thickness) {
            emit userAskChangeScale((h0 - travel) / h0);
        }
    }
    event->accept();
    update();
}

void BaseScrollbar::mouseReleaseEvent(QMouseEvent* event) {
    // Follows a press on an edge even if the pointer never moved, so it can come without any ratio
    // before it.
    if (pressed_ && (hover_part_ == 2 || hover_part_ == 3)) {
        emit userAskChangeScaleEnd();
    }
    pressed_ = false;
    event->accept();
    update();
}

void BaseScrollbar::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    // A mostly vertical gesture with some sideways drift, such as (10, 40), is left to the parent;
    // a plain wheel turn of (0, 120) still scrolls this bar.
    if (orientation() == Qt::Horizontal && delta.x() != 0 && std::abs(delta.x()) <= std::abs(delta.y())) {
        event->ignore();
        return;
    }
    // Negated so that turning the wheel away from the user moves toward the minimum.
    QWheelEvent flipped(event->position(), event->globalPosition(), event->pixelDelta(), -delta, event->buttons(),
                        event->modifiers(), event->phase(), event->inverted(), event->source(),
                        event->pointingDevice());
    QAbstractSlider::wheelEvent(&flipped);
    event->setAccepted(flipped.isAccepted());
}

void BaseScrollbar::leaveEvent(QEvent* event) {
    QAbstractSlider::leaveEvent(event);
    // A press now does nothing until a new hover move finds the handle again.
    hover_part_ = 0;
    update();
}

void BaseScrollbar::resizeEvent(QResizeEvent* event) {
    QAbstractSlider::resizeEvent(event);
    update();
}

void BaseScrollbar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRect handle = HandleRect();
    const int radius = Thickness() / 2;
    painter.setBrush(theme::Colour(THEME_HANDLE));
    painter.drawRoundedRect(handle, radius, radius);
    if (!scale_drag_enabled_) {
        return;
    }
    QPen outline(Qt::white);
    painter.setPen(outline);
    painter.setOpacity(0.2);
    painter.setBrush(Qt::transparent);
    painter.drawRoundedRect(handle, radius, radius);
    const bool horizontal = orientation() == Qt::Horizontal;
    const int start = horizontal ? handle.left() : handle.top();
    const int end = horizontal ? handle.right() : handle.bottom();
    const int thickness = Thickness();
    // Leaves out the grip lines when they would meet or cross. A handle from 0 to 49 on a bar 8
    // thick gets them at 8 and 41.
    if (end - start - thickness > 8) {
        for (const int at : {start + thickness / 2 + 4, end - thickness / 2 - 4}) {
            if (horizontal) {
                painter.drawLine(at, 0, at, thickness);
            } else {
                painter.drawLine(0, at, thickness, at);
            }
        }
    }
}

}  // namespace zerlin
