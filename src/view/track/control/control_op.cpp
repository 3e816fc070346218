/*
 * Gives the lanes their shared geometry, hit testing, drag arithmetic and position text. Painting
 * a lane fills hit_rects_; HitTest turns the pointer into a kind and an index from those
 * rectangles, and StartDrag works from that stored hit. HitTest thus sees the lane as last
 * painted, and an index is good only while the points still match it. The view can be absent, in
 * which case the repaint and cursor helpers do nothing.
 */
#include "view/track/control/control_op.h"

#include <QAction>
#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "document/document.h"
#include "view/editor/scaled_x_axis.h"
#include "view/theme/palette.h"
#include "view/track/track_state.h"
#include "view/track/track_widget.h"
#include "view/widget/zl_menu.h"
#include "works/bean/beat.h"
#include "works/bean/work.h"

namespace zerlin {

ControlOp::ControlOp(TrackState* state, QObject* parent)
    : QObject(parent), state_(state), y_axis_(state->GetTrackHeightScale()), x_axis_(state->GetTimeScale()) {}

void ControlOp::SetRange(int top, int bottom) {
    top_ = top;
    bottom_ = bottom;
}

// The first match in list order wins, so an earlier point's value zone beats a later point's body:
// with bands starting at x 100 and 120, a pointer at 130 lies between 115 and 150 and hits the
// first one's value. Without a match the kind is kHitNone and the index -1.
void ControlOp::HitTest(QGraphicsSceneMouseEvent* event, ValueZone zone) {
    hit_kind_ = kHitNone;
    hit_index_ = -1;
    const QPointF pos = event->scenePos();
    const QPoint point(static_cast<int>(pos.x()), static_cast<int>(pos.y()));
    for (int i = 0; i < hit_rects_.size(); ++i) {
        const QRect& rect = hit_rects_.at(i);
        if (pos.y() < rect.top() || pos.y() > rect.bottom()) {
            continue;
        }
        // The value zone reaches past a narrow band's right edge on purpose.
        if (zone == ValueZone::kUsed && rect.left() + kValueZoneStart < pos.x() && pos.x() < rect.left() + kValueZoneEnd) {
            hit_kind_ = kHitValue;
        } else if (rect.contains(point)) {
            hit_kind_ = kHitBody;
        } else {
            continue;
        }
        hit_index_ = i;
        return;
    }
}

QString ControlOp::FormatPosition(int tick) const {
    const auto work = document().work();
    if (!work) {
        return {};
    }
    // Whole milliseconds with a little tolerance: seconds come from a single-precision tick rate and
    // may land a hair below the exact millisecond, which truncation would show one lower.
    const auto total_ms = static_cast<int64_t>(std::floor(work->TickToSecond(tick) * 1000.0 + 1e-6));
    // Whole hours are dropped: 3661005 ms leaves 61005 and reads 01:01:005.
    const int64_t ms_in_hour = total_ms % (3600 * 1000);
    const QString clock = QStringLiteral("%1:%2:%3")
                              .arg(ms_in_hour / 60000, 2, 10, QLatin1Char('0'))
                              .arg((ms_in_hour / 1000) % 60, 2, 10, QLatin1Char('0'))
                              .arg(ms_in_hour % 1000, 3, 10, QLatin1Char('0'));
    int bar = 0;
    int beat_in_bar = 0;
    // Searches from the back for the last time signature starting at or before the tick, which
    // relies on the list being in ascending order. If there is none, both numbers stay 0.
    for (int i = work->GetBeatCount() - 1; i >= 0; --i) {
        const std::shared_ptr<Beat> beat = work->GetBeat(i);
        const int start = work->GetBeatStartTick(beat);
        if (start > tick) {
            continue;
        }
        const int bar_ticks = work->GetBarTicks(beat);
        const int per_beat = work->GetTicksPerBeat(beat);
        // With bars of 1920 ticks, beats of 480, start 0 and pos 0, tick 2500 is one whole bar in:
        // the bar is 2, and the 580 ticks left over give beat 1.
        const int bars = bar_ticks > 0 ? (tick - start) / bar_ticks : 0;
        bar = beat->pos() + bars + 1;
        beat_in_bar = per_beat > 0 ? (tick - bars * bar_ticks - start) / per_beat : 0;
        break;
    }
    return clock + QStringLiteral("\n%1 | %2").arg(bar).arg(beat_in_bar);
}

Document& ControlOp::document() const { return state_->document(); }

double ControlOp::Scale() const { return x_axis_ != nullptr ? x_axis_->pixels_per_unit() : ScaledXAxis::kUnit; }

void ControlOp::RepaintView() const {
    if (TrackWidget* view = state_->GetView()) {
        view->viewport()->update();
    }
}

void ControlOp::SetViewCursor(Qt::CursorShape shape) const {
    if (TrackWidget* view = state_->GetView()) {
        view->setCursor(shape);
    }
}

void ControlOp::UnsetViewCursor() const {
    if (TrackWidget* view = state_->GetView()) {
        view->unsetCursor();
    }
}

void ControlOp::DrawDragBubble(QPainter* painter, double x, int tick) const {
    static const QColor kFill = theme::Colour(THEME_TIP_FILL);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setOpacity(1.0);
    painter->setPen(Qt::NoPen);
    painter->setBrush(kFill);
    // For a lane ending at 34, the box spans 44 to 74 and the arrow's tip is at 37.
    const QRectF box(x - 30, bottom_ + 10, 60, 30);
    painter->drawRoundedRect(box, 3, 3);
    QPainterPath triangle;
    triangle.moveTo(x - 5, bottom_ + 10);
    triangle.lineTo(x + 5, bottom_ + 10);
    triangle.lineTo(x, bottom_ + 3);
    triangle.closeSubpath();
    painter->fillPath(triangle, kFill);
    painter->setPen(theme::Colour(THEME_INK_DARK));
    painter->drawText(box, Qt::AlignCenter, FormatPosition(tick));
    painter->restore();
}

void ControlOp::StartDrag(QGraphicsSceneMouseEvent* event, int count, const std::function<int(int)>& position_of) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // Stored for every left press, even one that starts no drag.
    press_x_ = event->scenePos().x();
    if (hit_kind_ == kHitBody && hit_index_ >= 0 && hit_index_ < count) {
        press_pos_ = position_of(hit_index_);
        pressed_ = true;
    }
}

// Needs the press stored by StartDrag. Both x values are truncated to ticks separately, so an
// unmoved pointer gives exactly press_pos_. At 0.5 pixels per tick, a press at 101 and a pointer
// at 120 add 240 - 202, taking position 192 to 230.
int ControlOp::DraggedTick(QGraphicsSceneMouseEvent* event) const {
    const double scale = Scale();
    return static_cast<int>(event->scenePos().x() / scale) + press_pos_ - static_cast<int>(press_x_ / scale);
}

void ControlOp::EndDrag() {
    pressed_ = false;
    UnsetViewCursor();
}

bool ControlOp::RunDeleteMenu(const QString& entry) {
    auto* menu = new ZLMenu(nullptr, 0);
    bool chosen = false;
    // The lambda can hold a reference to the local because exec does not return until the menu
    // closes.
    QObject::connect(menu->addAction(entry), &QAction::triggered, menu, [&chosen] { chosen = true; });
    menu->exec(QCursor::pos());
    return chosen;
}

}  // namespace zerlin
