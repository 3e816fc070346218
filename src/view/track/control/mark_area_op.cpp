/*
 * Draws the song's markers as tags and turns mouse input on them into marker edits. Paint rebuilds
 * the clickable rectangles as it draws, and the mouse handlers work from the current hit index and
 * kind. A press on a tag begins an edit, a move changes just the pending target, and the release
 * writes that target into the song and commits. Insertions and the editor's two buttons begin and
 * commit an edit of their own, since no press on a tag leads straight to them. Changes to the song
 * run inside LockedEdit.
 */
#include "view/track/control/mark_area_op.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "audio/audio_control.h"
#include "document/document.h"
#include "view/editor/scaled_x_axis.h"
#include "view/theme/palette.h"
#include "view/track/control/mark_widget.h"
#include "view/track/track_state.h"
#include "view/track/track_widget.h"
#include "view/widget/locked_edit.h"
#include "view/widget/zl_toast.h"
#include "works/bean/song_mark.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

// Used both for painting and for measuring the text in DrawTag, so the measured width matches what
// is drawn.
QFont TagFont() {
    QFont font;
    font.setPixelSize(9);
    return font;
}

// Every pushed marker command rebuilds the list from copies, so a marker the editor holds is
// found by identity or else by the same tick and text (one marker per tick); -1 when it is gone.
int IndexOf(const Work& work, const std::shared_ptr<SongMark>& mark) {
    // Holds a match by value while the loop goes on, because a later entry may still be the very
    // same object, and identity wins. A null marker ends the loop at once and gives -1.
    int same_values = -1;
    for (int i = 0; mark && i < work.GetMarkCount(); ++i) {
        const std::shared_ptr<SongMark> candidate = work.GetMark(i);
        if (candidate == mark) {
            return i;
        }
        if (candidate->pos() == mark->pos() && candidate->mark() == mark->mark()) {
            same_values = i;
        }
    }
    return same_values;
}

}  // namespace

MarkAreaOp::MarkAreaOp(TrackState* state, QObject* parent)
    : ControlOp(state, parent), editor_(new MarkWidget(state->GetView())) {
    editor_->hide();
    connect(state, &TrackState::SnInsertMark, this, &MarkAreaOp::InsertMark);
    connect(editor_, &MarkWidget::CancelMark, this, &MarkAreaOp::CancelEditorMark);
    connect(editor_, &MarkWidget::ConfirmMark, this, &MarkAreaOp::ConfirmEditorMark);
}

void MarkAreaOp::Paint(QPainter* painter, const QRectF& /*rect*/) {
    hit_rects_.clear();
    const auto work = document().work();
    if (!work) {
        return;
    }
    painter->save();
    painter->setBrush(Qt::white);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    painter->setFont(TagFont());
    const double scale = Scale();
    const int count = work->GetMarkCount();
    for (int i = 0; i < count; ++i) {
        const double x = work->GetMark(i)->pos() * scale;
        // Pixels up to the next marker, or to the song's end for the last one. With markers at
        // ticks 480 and 960 and a scale of 0.1, x is 48 and room is 48.
        const double room = (i + 1 < count ? work->GetMark(i + 1)->pos() : work->duration()) * scale - x;
        // The dragged tag follows the target while the song still holds the old tick. Its room is
        // still measured from the old tick, so the drag does not make the tag vanish near a
        // neighbour.
        if (pressed_ && i == hit_index_ && hit_kind_ == kHitBody && target_ != -1) {
            const double target_x = target_ * scale;
            DrawTag(painter, i, target_x, room, false);
            DrawDragBubble(painter, target_x, target_);
        } else {
            DrawTag(painter, i, x, room, true);
        }
    }
    painter->restore();
}

void MarkAreaOp::DrawTag(QPainter* painter, int index, double x, double room, bool record) {
    const auto work = document().work();
    const QString text = work->GetMark(index)->mark();
    const int width = QFontMetrics(TagFont()).horizontalAdvance(text);
    // A tag without enough room is neither drawn nor clickable: a text 30 pixels wide needs more
    // than 45.
    if (room <= width + 15) {
        return;
    }
    // The marker lane is always the top one, so the tag sits at fixed scene y.
    const double e = kLaneHeight / 2.0 - 8;
    const double f = kLaneHeight / 2.0 + 8;
    if (record) {
        hit_rects_.append(QRect(static_cast<int>(x), top_, static_cast<int>(kTagWidth), GetHeight()));
    }
    QPainterPath tag;
    tag.moveTo(x + 2, e);
    tag.quadTo(x, e + 1, x, e + 2);
    tag.lineTo(x, f - 2);
    tag.quadTo(x + 1, f, x + 2, f);
    tag.lineTo(x + kTagWidth, f);
    tag.lineTo(x + 38.4, e);
    tag.lineTo(x - 2, e);
    tag.closeSubpath();
    painter->setOpacity(1.0);
    const bool editing = hit_kind_ == kHitValue && index == hit_index_;
    painter->fillPath(tag, editing ? theme::Colour(THEME_ACCENT) : QColor(Qt::white));
    // A 25% black layer dims white tags to a grey of about 191. The tag under the cursor and the
    // one being dragged skip it and stay bright.
    if (record && !(hit_kind_ == kHitBody && index == hit_index_)) {
        painter->setOpacity(0.25);
        painter->fillPath(tag, Qt::black);
    }
    painter->setOpacity(1.0);
    painter->setPen(Qt::black);
    painter->drawText(QRectF(x + 3, e, width + 3, f - e), Qt::AlignLeft | Qt::AlignVCenter, text);
}

void MarkAreaOp::HitTest(QGraphicsSceneMouseEvent* event) { ControlOp::HitTest(event, ValueZone::kIgnored); }

void MarkAreaOp::MouseMove(QGraphicsSceneMouseEvent* event) {
    if (!pressed_) {
        HitTest(event);
        return;
    }
    if (hit_kind_ != kHitBody) {
        return;
    }
    SetViewCursor(Qt::SizeHorCursor);
    // Clamping at 0 keeps markers inside the song and leaves -1 free to mean that there is no
    // target yet.
    target_ = std::max(0, DraggedTick(event));
}

void MarkAreaOp::MousePress(QGraphicsSceneMouseEvent* event) {
    if (hit_kind_ == kHitNone) {
        return;
    }
    BeginEdit();
    const auto work = document().work();
    // The callback dereferences the song, so it may run only for an index below the count, which
    // is 0 without a song.
    StartDrag(event, work ? work->GetMarkCount() : 0, [&](int index) { return work->GetMark(index)->pos(); });
}

void MarkAreaOp::MouseRelease(QGraphicsSceneMouseEvent* event) {
    const double dx = std::abs(event->scenePos().x() - press_x_);
    // Less than 3 scene units of travel counts as a click, so a shaky press does not move the
    // marker. The kind changes to kHitValue before the repaint because DrawTag gives that tag the
    // accent colour while it is edited.
    if (event->button() == Qt::LeftButton && pressed_ && dx < 3) {
        hit_kind_ = kHitValue;
        RepaintView();
        event->accept();
        ShowEditor();
    } else if (event->button() == Qt::RightButton && Inside(event->scenePos().y()) && hit_kind_ == kHitBody) {
        event->accept();
        pressed_ = true;
        RepaintView();
        ShowDeleteMenu();
    } else if (pressed_ && hit_kind_ == kHitBody && dx > 0) {
        const auto work = document().work();
        const auto mark = work ? work->GetMark(hit_index_) : nullptr;
        if (mark && target_ != -1 && target_ != mark->pos()) {
            event->accept();
            // Moving and sorting share one locked step, so the list is back in tick order before
            // anything else reads it.
            LockedEdit(document(), [&] {
                mark->set_pos(target_);
                work->SortMarks();
            });
            CommitEdit();
        }
    }
    target_ = -1;
    EndDrag();
}

void MarkAreaOp::MouseDoubleClick(QGraphicsSceneMouseEvent* event) {
    if (Inside(event->scenePos().y())) {
        // The empty text selects the play position, so the new marker does not land where the
        // double click was.
        InsertMark(QString());
    }
}

void MarkAreaOp::BeginEdit() { edit_.Begin(document()); }

void MarkAreaOp::CommitEdit() { edit_.Commit(document()); }

void MarkAreaOp::InsertMark(QString text) {
    const auto work = document().work();
    if (!work) {
        return;
    }
    BeginEdit();
    const int tick = x_axis_->SnapTick(AudioControl::GetInstance()->GetPosTick(), false);
    const bool added =
        LockedEdit(document(), [&] { return text.isEmpty() ? work->AddMark(tick, tr("未命名")) : work->AddMark(0, text); });
    if (added) {
        CommitEdit();
    } else {
        ZLToast::GetInstance()->ShowToast(1, tr("相同位置已存在标记"));
    }
}

void MarkAreaOp::ShowEditor() {
    // A toggle: a second click hides an open editor.
    editor_->setVisible(!editor_->isVisible());
    const QPoint cursor = QCursor::pos();
    editor_->move(cursor.x() - editor_->width(), cursor.y() - editor_->height());
    const auto work = document().work();
    const auto mark = work && hit_index_ >= 0 && hit_index_ < work->GetMarkCount() ? work->GetMark(hit_index_) : nullptr;
    if (mark) {
        editor_mark_ = mark;
        editor_->SetText(mark->mark());
    }
}

void MarkAreaOp::ShowDeleteMenu() {
    // Copied before the menu runs, since the hit index may change meanwhile. The edit committed
    // below was begun by the press that led here.
    const int index = hit_index_;
    if (!RunDeleteMenu(tr("删除标记"))) {
        return;
    }
    const auto work = document().work();
    if (work && LockedEdit(document(), [&] { return work->RemoveMark(index); })) {
        CommitEdit();
    }
}

void MarkAreaOp::ConfirmEditorMark(const QString& text) {
    const auto work = document().work();
    const int index = work ? IndexOf(*work, editor_mark_) : -1;
    if (index >= 0) {
        // The editor can stay open long after the click that opened it, so the edit begins here,
        // against the song as it is now.
        BeginEdit();
        LockedEdit(document(), [&] { return work->ModifyMark(index, text); });
        CommitEdit();
    }
    editor_->hide();
}

void MarkAreaOp::CancelEditorMark() {
    const auto work = document().work();
    const int index = work ? IndexOf(*work, editor_mark_) : -1;
    if (index >= 0) {
        BeginEdit();
        LockedEdit(document(), [&] { return work->RemoveMark(index); });
        CommitEdit();
    }
    editor_->hide();
    // The hit index may still point at the removed marker's place, where another marker can now
    // stand.
    hit_index_ = -1;
}

}  // namespace zerlin
