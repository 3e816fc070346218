/*
 * Runs the drawing and gestures of a lane of ordered points, leaving to the subclass what a point
 * is and how it changes. Paint rebuilds the hit rectangles and hover moves test against them. A
 * press acts on the hit of the last hover, records the list through BeginEdit and may start a
 * drag, whose moves update target_. The release then edits the work and calls CommitEdit, or opens
 * the value editor or delete menu. A target_ of -1 means there is nowhere to drop.
 */
#include "view/track/control/internal/point_lane_op.h"

#include <QFontMetrics>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "document/document.h"
#include "view/widget/zl_toast.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

QFont ValueFont() {
    QFont font;
    font.setPointSize(11);
    return font;
}

}  // namespace

void PointLaneOp::Paint(QPainter* painter, const QRectF& /*rect*/) {
    const auto work = document().work();
    // Cleared before the null check, so that no old band can be hit when there is no work.
    hit_rects_.clear();
    if (!work) {
        return;
    }
    painter->save();
    painter->setBrush(Qt::white);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    const QFont font = ValueFont();
    painter->setFont(font);
    const QFontMetrics metrics(font);
    const double scale = Scale();
    const int count = PointCount(*work);
    for (int i = 0; i < count; ++i) {
        const double x = StartTick(*work, i) * scale;
        // The last band runs to the end of the work. At 0.5 pixels per tick, starts of 0 and 1920
        // with a duration of 3840 give bands from 0 to 960 and 960 to 1920.
        const double end = (i + 1 < count ? StartTick(*work, i + 1) : work->duration()) * scale;
        const QRect band(static_cast<int>(x), top_, static_cast<int>(end - x), GetHeight());
        hit_rects_.append(band);
        const bool dragged = pressed_ && i == hit_index_ && hit_kind_ == kHitBody;
        painter->setPen(Qt::NoPen);
        painter->setOpacity(dragged ? 0.4 : 0.12);
        painter->drawRect(band);

        const QString text = ValueText(*work, i);
        // A text 30 px wide needs a band wider than 45 px. On a narrower band it is left out, but
        // the value zone still responds.
        if (band.width() > metrics.horizontalAdvance(text) + kValueZoneStart) {
            painter->setOpacity(hit_kind_ == kHitValue && i == hit_index_ ? 0.5 : 1.0);
            painter->setPen(Qt::white);
            painter->drawText(QRectF(band.left() + kValueZoneStart, top_, band.width() - kValueZoneStart, GetHeight()),
                              Qt::AlignLeft | Qt::AlignVCenter, text);
        }
        painter->setOpacity(0.5);
        painter->fillRect(QRect(band.left(), top_, 1, GetHeight()), Qt::white);

        if (dragged && target_ != -1) {
            const int tick = TargetTick(*work, target_);
            const double target_x = tick * scale;
            painter->setOpacity(1.0);
            painter->fillRect(QRectF(target_x, top_, 1, GetHeight()), Qt::white);
            painter->setPen(Qt::white);
            painter->drawText(QRectF(target_x + kValueZoneStart, top_, metrics.horizontalAdvance(text) + 2, GetHeight()),
                              Qt::AlignLeft | Qt::AlignVCenter, text);
            QFont bubble_font = font;
            bubble_font.setPointSizeF(9.3);
            painter->setFont(bubble_font);
            DrawDragBubble(painter, target_x, tick);
            painter->setFont(font);
        }
    }
    painter->restore();
}

void PointLaneOp::MouseMove(QGraphicsSceneMouseEvent* event) {
    if (!pressed_) {
        HitTest(event);
        return;
    }
    if (hit_kind_ != kHitBody) {
        return;
    }
    // Returning here sets no target, so the fixed first point gets no drop preview.
    if (hit_index_ == 0) {
        SetViewCursor(Qt::ForbiddenCursor);
        return;
    }
    const auto work = document().work();
    if (!work) {
        return;
    }
    SetViewCursor(Qt::SizeHorCursor);
    // Clamped so that dragging left of the start cannot yield -1, the mark for no target.
    target_ = std::max(0, DragTarget(*work, DraggedTick(event)));
}

void PointLaneOp::MousePress(QGraphicsSceneMouseEvent* event) {
    if (hit_kind_ == kHitNone) {
        return;
    }
    // Has to come before any change, since the command needs the list as it was. A gesture that
    // changes nothing leaves it pending for the next press to replace.
    BeginEdit();
    const auto work = document().work();
    StartDrag(event, work ? PointCount(*work) : 0, [&](int index) { return StartTick(*work, index); });
}

void PointLaneOp::MouseRelease(QGraphicsSceneMouseEvent* event) {
    const double dx = std::abs(event->scenePos().x() - press_x_);
    if (hit_kind_ == kHitValue) {
        event->accept();
        OpenValueEditor(event);
    } else if (event->button() == Qt::RightButton && Inside(event->scenePos().y()) && hit_kind_ == kHitBody) {
        event->accept();
        if (hit_index_ == 0) {
            ZLToast::GetInstance()->ShowToast(1, StartPointToast());
            return;
        }
        // Makes Paint show the band at its drag opacity while the menu is up; EndDrag below clears
        // it.
        pressed_ = true;
        RepaintView();
        ShowDeleteMenu();
    } else if (pressed_ && hit_kind_ == kHitBody && dx > 0 && hit_index_ != 0) {
        const auto work = document().work();
        // A drop on the point's own position changes nothing and pushes no command.
        if (work && hit_index_ >= 0 && hit_index_ < PointCount(*work) && target_ != -1 &&
            target_ != Position(*work, hit_index_)) {
            event->accept();
            {
                // The lock covers just the change to the list and is released before CommitEdit.
                const DocumentLock lock = document().Lock();
                MovePoint(*work, hit_index_, target_);
            }
            CommitEdit();
        }
    }
    target_ = -1;
    EndDrag();
}

void PointLaneOp::MouseDoubleClick(QGraphicsSceneMouseEvent* event) {
    if (Inside(event->scenePos().y())) {
        InsertAtPlayPosition();
    }
}

void PointLaneOp::ShowDeleteMenu() {
    // Copied because the menu runs its own event loop, in which hit_index_ can change. The work
    // and its count are read again afterwards for the same reason.
    const int index = hit_index_;
    if (!RunDeleteMenu(DeleteEntry())) {
        return;
    }
    const auto work = document().work();
    if (work && index > 0 && index < PointCount(*work)) {
        {
            const DocumentLock lock = document().Lock();
            RemovePoint(*work, index);
        }
        CommitEdit();
    }
}

}  // namespace zerlin
