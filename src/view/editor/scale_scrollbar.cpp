/*
 * Lays out, draws and handles one bar that scrolls the piano view and zooms one of its axes. The
 * geometry is written once for a horizontal bar, in pixels along and across it, and Oriented turns
 * it for a vertical one. A press picks a mode in state_ and stores the starting value or factor;
 * moves apply the travel since that press, and the release ends the mode. The arrow and zoom
 * buttons act only on release. Both dragging and clicking zoom through SetFactorKeepingCentre.
 */
#include "view/editor/scale_scrollbar.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "view/editor/piano_scale_y_axis.h"
#include "view/editor/scaled_x_axis.h"
#include "view/editor/zl_graphics_widget.h"
#include "view/theme/palette.h"

namespace zerlin {

namespace {

constexpr int kArrow = 20;       // each arrow button's length
// Length of the slider track in pixels: a drag of 74 px runs through the whole factor range.
constexpr int kSliderTravel = 74;

}  // namespace

ScaleScrollbar::ScaleScrollbar(Qt::Orientation orientation, ScaleScrollbarOwner* owner, QWidget* parent)
    : BaseScrollbar(orientation, parent), owner_(owner) {}

QSize ScaleScrollbar::sizeHint() const { return orientation() == Qt::Horizontal ? QSize(10, 16) : QSize(16, 10); }

QRect ScaleScrollbar::Oriented(int along, int across, int length, int thickness) const {
    return orientation() == Qt::Horizontal ? QRect(along, across, length, thickness)
                                           : QRect(across, along, thickness, length);
}

// The handle takes the page's share of the span, and the value places it in the room left over.
// With a 400 px groove, range 0 to 300 and page 100 it is 400 * 100 / 400 = 100 px long; value 150
// shifts it by 150 px, so it starts at 170, after the arrow.
QRect ScaleScrollbar::ScrollHandleRect() const {
    const int64_t groove = GrooveLength();
    const int64_t span = static_cast<int64_t>(maximum()) + pageStep() - minimum();
    const int64_t length = span > 0 ? groove * pageStep() / span : groove;
    double x = 0;
    // An empty range has its value at the minimum, so this test also prevents a division by zero.
    if (value() != minimum()) {
        x = static_cast<double>(groove - length) / (static_cast<double>(maximum()) - minimum()) *
            (static_cast<double>(value()) - minimum());
    }
    return Oriented(static_cast<int>(x + kArrow), 4, static_cast<int>(length), 8);
}

BaseScale* ScaleScrollbar::Axis() const {
    if (orientation() == Qt::Horizontal) {
        return owner_->GetPianoView()->GetScaleX();
    }
    return owner_->GetPianoScaleY();
}

// Asked for anew at each call, because the time axis derives its lower limit from the song and the
// viewport. A reported -1 becomes 0, so an empty piano roll gives 0 to 30.
std::pair<double, double> ScaleScrollbar::FactorRange() const {
    const BaseScale* axis = Axis();
    return {std::max(0.0, axis->GetMinimumScaleFactor()), axis->GetMaximumScaleFactor()};
}

// The knob's near edge moves over 70 px: halfway through the range on a 400 px bar it lies at 35 +
// 400 - 101 = 334.
QRect ScaleScrollbar::KnobRect() const {
    const auto [min, max] = FactorRange();
    // A song so short that its lower limit passes the upper one leaves the slider no travel.
    const double fraction = max > min ? (Axis()->factor() - min) / (max - min) : 0;
    return Oriented(static_cast<int>(fraction * 70) + BarLength() - 101, 3, 10, 10);
}

QRect ScaleScrollbar::ZoomOutButtonRect() const { return Oriented(BarLength() - 122, 0, 16, 16); }

QRect ScaleScrollbar::ZoomInButtonRect() const { return Oriented(BarLength() - 16, 0, 16, 16); }

// The tick or pitch at the centre must be read before the factor changes, since the conversions
// use the current pixels per unit. Scrolling afterwards brings it back to the centre.
void ScaleScrollbar::SetFactorKeepingCentre(double factor) {
    ZLGraphicsWidget* view = owner_->GetPianoView();
    if (orientation() == Qt::Horizontal) {
        ScaledXAxis* axis = view->GetScaleX();
        const int centre = view->viewport()->width() / 2;
        const int tick = axis->SceneXToTick(ScaledXAxis::MapViewXToScene(view, centre));
        axis->set_scale_factor(factor);
        view->ScrollTickToViewX(tick, centre);
    } else {
        PianoScaleYAxis* axis = owner_->GetPianoScaleY();
        const double centre = view->viewport()->height() / 2;
        const double pitch = axis->SceneYToPitch(ScaledXAxis::MapViewYToScene(view, centre));
        axis->set_scale_factor(factor);
        owner_->AlignPitchToY(pitch, centre);
    }
    // The play head's x depends on both the factor and the scroll position, so it is refreshed
    // after both are set.
    view->UpdateTimeLine();
}

// The order of the tests matters: the handle lies inside the groove and the knob inside the slider
// zone, so each is tried before the area around it. A press on the handle or knob changes nothing
// until the mouse moves; a press beside it jumps there first and can then be dragged on.
void ScaleScrollbar::mousePressEvent(QMouseEvent* event) {
    press_point_ = event->position();
    const QPoint pos = event->position().toPoint();
    const int length = BarLength();
    const int groove = GrooveLength();
    const double along = AlongBar(event->position());
    if (ScrollHandleRect().contains(pos)) {
        state_ = 1;
        value_at_press_ = value();
    } else if (Oriented(kArrow, 0, groove, 16).contains(pos)) {
        state_ = 1;
        if (groove > 0) {
            setValue(static_cast<int>((static_cast<double>(maximum()) - minimum()) * (along - kArrow) / groove));
        }
        // Read back after the jump, so the drag starts from the value the bar actually took.
        value_at_press_ = value();
    } else if (KnobRect().contains(pos)) {
        state_ = 2;
        factor_at_press_ = Axis()->factor();
    } else if (Oriented(length - 104, 0, 86, 16).contains(pos)) {
        const auto [min, max] = FactorRange();
        // The track starts 6 px into the zone. On a 400 px bar that is 302, so a press at 339
        // gives 37 / 74, the middle of the range.
        SetFactorKeepingCentre(min + (max - min) * (along - (length - 104 + 6)) / kSliderTravel);
        factor_at_press_ = Axis()->factor();
        state_ = 2;
    } else {
        state_ = 0;
    }
    update();
}

void ScaleScrollbar::mouseMoveEvent(QMouseEvent* event) {
    const double travel = AlongBar(event->position()) - AlongBar(press_point_);
    if (state_ == 1) {
        const int groove = GrooveLength();
        // A bar too short for a groove has nothing to drag along.
        if (groove > 0) {
            // Travel counts from the press rather than the last move, so rounding does not build
            // up: 40 px along a 400 px groove with range 0 to 300 adds 30.
            setValue(static_cast<int>(travel / groove * (static_cast<double>(maximum()) - minimum())) +
                     value_at_press_);
        }
    } else if (state_ == 2) {
        const auto [min, max] = FactorRange();
        SetFactorKeepingCentre(travel / kSliderTravel * (max - min) + factor_at_press_);
    } else {
        return;
    }
    owner_->GetPianoView()->UpdateTimeLine();
    update();
}

void ScaleScrollbar::mouseReleaseEvent(QMouseEvent* event) {
    // State 0 means the press grabbed neither slider, so a drag that ends over a button does not
    // trigger it. The release position alone decides which button acts.
    if (state_ == 0) {
        const QPoint pos = event->position().toPoint();
        const auto [min, max] = FactorRange();
        // A click moves the factor by a tenth of the range; on the pitch axis that is (128 - 8) /
        // 10 = 12 px per row.
        const double step = (max - min) / 10;
        if (ZoomOutButtonRect().contains(pos)) {
            SetFactorKeepingCentre(Axis()->factor() - step);
        } else if (ZoomInButtonRect().contains(pos)) {
            SetFactorKeepingCentre(Axis()->factor() + step);
        }
        const double along = AlongBar(event->position());
        const int length = BarLength();
        if (along < kArrow) {
            setValue(value() - pageStep());
        } else if (along > length - 144 && along < length - 124) {
            setValue(value() + pageStep());
        }
    }
    state_ = 3;
    update();
}

void ScaleScrollbar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int length = BarLength();
    const bool horizontal = orientation() == Qt::Horizontal;
    painter.setBrush(theme::Colour(THEME_BUTTON_SECONDARY));
    // These zones use the same offsets from the bar's end as the mouse handlers, so a change to
    // one needs the other.
    for (const QRect& zone : {Oriented(0, 0, length - 124, 16), Oriented(length - 104, 0, 86, 16),
                              ZoomOutButtonRect(), ZoomInButtonRect()}) {
        painter.drawRoundedRect(zone, 4, 4);
    }
    painter.setBrush(theme::Colour(THEME_BASE));
    painter.drawRoundedRect(Oriented(length - 98, 6, kSliderTravel, 4), 2, 2);

    const QColor mark = theme::Colour(THEME_HANDLE_HOVER);
    painter.setBrush(mark);
    const auto point = [horizontal](int along, int across) {
        return horizontal ? QPointF(along, across) : QPointF(across, along);
    };
    painter.drawPolygon(QPolygonF({point(6, 8), point(11, 13), point(11, 3)}));
    painter.drawPolygon(QPolygonF({point(length - 130, 8), point(length - 135, 3), point(length - 135, 13)}));
    painter.drawRoundedRect(Oriented(length - 118, 7, 8, 2), 1, 1);
    painter.drawRoundedRect(Oriented(length - 12, 7, 8, 2), 1, 1);
    painter.drawRoundedRect(Oriented(length - 9, 4, 2, 8), 1, 1);

    // Handle and knob come last to lie on top of their grooves; the one being dragged takes the
    // brighter colour.
    const QColor idle = theme::Colour(THEME_HANDLE);
    painter.setBrush(state_ == 1 ? mark : idle);
    painter.drawRoundedRect(ScrollHandleRect(), 4, 4);
    painter.setBrush(state_ == 2 ? mark : idle);
    painter.drawEllipse(KnobRect());
}

}  // namespace zerlin
