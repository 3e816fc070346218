/*
 * Draws the ruler and turns mouse input on it into seeks, loop range edits and scroll or zoom
 * signals for the axis. Painting and input are tied together: PaintLoop stores the rectangles that
 * ZoneAt and UpdateHoverCursor test, so a press is judged against the last painted frame. A press
 * records the zone and the loop range, moves beyond the drag distance go through DragTo, and the
 * release finishes the gesture and clears its state. The work is fetched anew in each handler and
 * may be null.
 */
#include "view/editor/time_scale_widget.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

#include "audio/audio_control.h"
#include "document/document.h"
#include "view/editor/internal/time_grid.h"
#include "view/editor/scaled_x_axis.h"
#include "view/editor/zl_graphics_widget.h"
#include "view/theme/palette.h"
#include "view/widget/locked_edit.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

const QColor kGridColour = theme::Colour(THEME_GRID_LINE);


}  // namespace

Document& TimeScaleWidget::document() const { return scale_x_->view()->document(); }

TimeScaleWidget::TimeScaleWidget(ScaledXAxis* scale_x, QWidget* parent) : QWidget(parent), scale_x_(scale_x) {
    setFixedHeight(kHeight);
    setMouseTracking(true);
}

// The handles are tested before the bar because they overlap its ends, and the start handle wins
// where both handles overlap. Before the first paint the rectangles are empty and contain nothing,
// so every point falls through to kTimeArea. kNone is never returned; it only means that no press
// is active.
int TimeScaleWidget::ZoneAt(QPointF pos) const {
    if (start_handle_rect_.contains(pos)) {
        return kLoopStartHandle;
    }
    if (end_handle_rect_.contains(pos)) {
        return kLoopEndHandle;
    }
    if (loop_bar_rect_.contains(pos)) {
        return kLoopBar;
    }
    return kTimeArea;
}

// Sets the cursor and hover_ together, since PaintLoop picks the colours of a disabled loop from
// hover_. It does not repaint, so callers follow it with update().
void TimeScaleWidget::UpdateHoverCursor(QPointF pos) {
    if (start_handle_rect_.contains(pos) || end_handle_rect_.contains(pos)) {
        setCursor(Qt::SizeHorCursor);
        hover_ = true;
    } else if (loop_bar_rect_.contains(pos)) {
        setCursor(Qt::OpenHandCursor);
        hover_ = true;
    } else {
        unsetCursor();
        hover_ = false;
    }
}


void TimeScaleWidget::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const std::shared_ptr<Work> work = document().work();
    const QPointF pos = event->position();
    drag_zone_ = ZoneAt(pos);
    press_point_ = pos;
    // The range as it was at the press is the base for moving the whole bar and the reference for
    // deciding on release whether anything changed.
    loop_start_at_press_ = work ? work->loop_start() : 0;
    loop_end_at_press_ = work ? work->loop_end() : 0;
    tick_at_press_ = scale_x_->ViewXToTick(pos.x());
    AudioControl* transport = AudioControl::GetInstance();
    // While stopped, the play head jumps at the press already. During playback a plain click seeks
    // only on release, in mouseReleaseEvent.
    if (drag_zone_ == kTimeArea && !transport->IsPlaying()) {
        transport->SeekToTick(tick_at_press_);
    }
}

// Edits are worked out from the pointer's current tick, not from the previous move. The return
// value tells mouseMoveEvent whether to inform the transport and repaint.
bool TimeScaleWidget::DragTo(double x) {
    const std::shared_ptr<Work> work = document().work();
    if (!work) {
        return false;
    }
    const int t = scale_x_->ViewXToTick(x);
    switch (drag_zone_) {
        case kTimeArea:
            setCursor(Qt::SizeHorCursor);
            AudioControl::GetInstance()->SeekToTick(t);
            return true;
        case kLoopStartHandle:
            // Widening to 64 bits keeps the subtraction from overflowing. With the loop end at
            // 3840, a start of 2880 is accepted and 2881 is refused. A refused move is not
            // clamped: the handle stays at its last accepted tick, so a fast drag can stop short
            // of the minimum length.
            if (static_cast<int64_t>(t) > static_cast<int64_t>(work->loop_end()) - kMinLoopTicks) {
                return false;
            }
            LockedEdit(document(), [&] { work->set_loop_start(t); });
            return true;
        case kLoopEndHandle:
            if (static_cast<int64_t>(t) < static_cast<int64_t>(work->loop_start()) + kMinLoopTicks) {
                return false;
            }
            LockedEdit(document(), [&] { work->set_loop_end(t); });
            return true;
        case kLoopBar: {
            // The range keeps its length and stays inside the song.
            const int64_t shift = static_cast<int64_t>(tick_at_press_) - t;
            // Both ends move by the pointer's travel since the press, so rounding does not add up
            // over many moves. For a press at tick 2000, a pointer now at 2500 and a loop of 1920
            // to 3840, shift is -500 and the loop becomes 2420 to 4340.
            const int64_t start = loop_start_at_press_ - shift;
            const int64_t end = loop_end_at_press_ - shift;
            // A move that would push either end out of the song is dropped whole, because clamping
            // one end would change the length. It still counts as handled.
            if (start >= 0 && end <= work->duration()) {
                // Both ends change inside one LockedEdit, so the half-moved range is not left
                // between two separate edits.
                LockedEdit(document(), [&] {
                    work->set_loop_start(static_cast<int>(start));
                    work->set_loop_end(static_cast<int>(end));
                });
            }
            return true;
        }
        default:
            return false;
    }
}

void TimeScaleWidget::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    const QPointF pos = event->position();
    if (drag_zone_ != kNone) {
        const QPointF moved = pos - press_point_;
        // The distance is the sum of both axes: with a drag distance of 10, 6 px across and 4 px
        // down start a drag. dragging_ then stays set until the release, even if the pointer comes
        // back to the press point.
        if (std::abs(moved.x()) + std::abs(moved.y()) >= QApplication::startDragDistance()) {
            dragging_ = true;
        }
    }
    // Mouse tracking delivers moves without a pressed button too; these, and moves still under the
    // drag distance, only refresh the hover look.
    if (!dragging_) {
        UpdateHoverCursor(pos);
        update();
        return;
    }
    if (!DragTo(pos.x())) {
        return;
    }
    AudioControl* transport = AudioControl::GetInstance();
    // The transport is told only after DragTo has written the new ends to the work.
    transport->UpdateLoopState();
    transport->NotifyStateChanged();
    update();
}

void TimeScaleWidget::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    const QPointF pos = event->position();
    AudioControl* transport = AudioControl::GetInstance();
    // A click and a finished drag in the time area both end with a seek to the release position.
    if (drag_zone_ == kTimeArea) {
        transport->SeekToTick(scale_x_->ViewXToTick(pos.x()));
    } else if (drag_zone_ == kLoopBar && !dragging_) {
        const std::shared_ptr<Work> work = document().work();
        if (work) {
            // A press and release on the bar without a drag flips looping; a real drag of the bar
            // goes to the last branch instead.
            transport->SetLoopEnabled(!work->is_loop());
        }
    } else if (dragging_) {
        // The loop range is saved with the work, without an undo step.
        const std::shared_ptr<Work> work = document().work();
        // Comparing with the values from the press means that a range dragged away and back again
        // sends no notice.
        if (work && (work->loop_start() != loop_start_at_press_ || work->loop_end() != loop_end_at_press_)) {
            document().Tell({ModelNotice::What::kSettingsChanged});
        }
    }
    // Cleared only now, because the branches above still need both values.
    drag_zone_ = kNone;
    dragging_ = false;
    UpdateHoverCursor(pos);
    update();
}

void TimeScaleWidget::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hover_ = false;
    update();
}

void TimeScaleWidget::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    // Only a purely sideways wheel scrolls. The zoom signal below goes out as well, but with a
    // delta of 0 ZoomXAt multiplies the factor by 1.
    if (delta.x() != 0 && delta.y() == 0) {
        emit scale_x_->OtherWidgetScrollChanged(event);
    }
    // The ruler's x equals the viewport's, so the plain wheel zooms around the pointer.
    emit scale_x_->OtherWidgetScaleXChanged(delta.y(), event->position());
}

// The loop is painted last so that its bar covers the bar lines, which run over the full height.
void TimeScaleWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), theme::Colour(THEME_PANEL_SIDE));
    painter.fillRect(QRect(0, kLoopBarHeight, width(), height() - kLoopBarHeight), theme::Colour(THEME_BASE));
    PaintGrid(painter);
    PaintLoop(painter);
}

void TimeScaleWidget::PaintGrid(QPainter& painter) {
    const std::shared_ptr<Work> work = document().work();
    if (!work) {
        return;
    }
    const ZLGraphicsWidget* view = scale_x_->view();
    // Only ticks between the ruler's left and right edge are collected, so the cost depends on the
    // visible range and not on the song length.
    const int first = scale_x_->SceneXToTick(ScaledXAxis::MapViewXToScene(view, 0));
    const int last = scale_x_->SceneXToTick(ScaledXAxis::MapViewXToScene(view, width()));
    const double px = scale_x_->pixels_per_unit();
    const TimeGridLines grid = CollectTimeGrid(*work, px, first, last, view->IsTrackView());
    const auto view_x = [&](int64_t tick) { return ScaledXAxis::MapSceneXToView(view, static_cast<double>(tick) * px); };
    const int h = height();

    QVector<QLineF> solid;
    QVector<QLineF> dashed;
    for (const int64_t t : grid.bars) {
        const double x = view_x(t);
        solid.append(QLineF(x, 0, x, h));
    }
    for (const int64_t t : grid.beats) {
        const double x = view_x(t);
        // Beats and finer grid lines are marks of 14 px rising from the bottom edge, from y 35 to
        // y 21, which keeps them below the loop bar.
        solid.append(QLineF(x, h, x, h - 14));
    }
    for (const int64_t t : grid.grids) {
        const double x = view_x(t);
        dashed.append(QLineF(x, h, x, h - 14));
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(kGridColour);
    painter.setPen(pen);
    painter.drawLines(solid);
    // Dash lengths count in pen widths, here 1 px, so a 14 px mark shows 3 on, 6 off, 3 on and 2
    // off. The painter holds its own copy of the pen, hence the second setPen.
    pen.setDashPattern({3, 6});
    painter.setPen(pen);
    painter.drawLines(dashed);

    QFont font = painter.font();
    font.setPointSize(9);
    painter.setFont(font);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(theme::Colour(THEME_TEXT_LIGHT));
    for (const int64_t t : grid.bars) {
        // Bars count from 1 on screen.
        const int bar = work->GetBarIndexByTick(static_cast<int>(t)) + 1;
        // The number stands 6 px right of its bar line; cutting x to a whole pixel keeps the text
        // from landing between pixels.
        painter.drawText(QPointF(static_cast<int>(view_x(t) + 6), 25), QString::number(bar));
    }
}

// Besides painting, this refreshes the three hit rectangles. Without a work it returns early and
// they keep their former values.
void TimeScaleWidget::PaintLoop(QPainter& painter) {
    const std::shared_ptr<Work> work = document().work();
    if (!work) {
        return;
    }
    const ZLGraphicsWidget* view = scale_x_->view();
    const double sx = ScaledXAxis::MapSceneXToView(view, scale_x_->TickToSceneX(work->loop_start()));
    const double ex = ScaledXAxis::MapSceneXToView(view, scale_x_->TickToSceneX(work->loop_end()));
    const bool loop = work->is_loop();
    painter.setPen(Qt::NoPen);
    painter.setOpacity(1);
    loop_bar_rect_ = QRectF(sx, 0, ex - sx, kLoopBarHeight);
    painter.fillRect(loop_bar_rect_, loop ? theme::Colour(THEME_ACCENT) : hover_ ? theme::Colour(THEME_TEXT_LIGHT)
                                                                              : theme::Colour(THEME_BORDER));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(loop ? theme::Colour(THEME_ACCENT_LIGHT) : hover_ ? theme::Colour(THEME_BORDER) : theme::Colour(THEME_TEXT_LIGHT));
    // Each handle is a triangle with its base on the loop edge and its tip 12 px inside the range,
    // at half the bar height.
    painter.drawPolygon(QPolygonF({QPointF(sx, 0), QPointF(sx, kLoopBarHeight), QPointF(sx + 12, 7.5)}));
    painter.drawPolygon(QPolygonF({QPointF(ex, 0), QPointF(ex, kLoopBarHeight), QPointF(ex - 12, 7.5)}));
    // While a handle is held, a 2 px line marks its edge down the whole ruler; holding the bar
    // shows both lines.
    if (drag_zone_ == kLoopStartHandle || drag_zone_ == kLoopBar) {
        painter.drawRect(QRectF(sx - 1, 0, 2, height()));
    }
    if (drag_zone_ == kLoopEndHandle || drag_zone_ == kLoopBar) {
        painter.drawRect(QRectF(ex - 1, 0, 2, height()));
    }
    // The grab areas are 4 px wide, centred on the edge, and 30 px high, so a handle can also be
    // caught up to 15 px below the bar.
    start_handle_rect_ = QRectF(sx - 2, 0, 4, 30);
    end_handle_rect_ = QRectF(ex - 2, 0, 4, 30);
}

}  // namespace zerlin
