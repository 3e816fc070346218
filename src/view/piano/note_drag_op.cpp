/*
 * Converts pointer positions into tick and key changes and stores them as pending values on the
 * selected note items, leaving the notes themselves untouched. Moves are computed from each note's
 * committed position, so repeated calls in one drag do not add up. Edge drags instead measure from
 * the dragged item's effective edge and apply that difference to each selected item. Items enter
 * editing through BeginEdit before a pending value is set, and are repositioned afterwards.
 */
#include "view/piano/note_drag_op.h"

#include <QGraphicsScene>

#include <algorithm>
#include <cstdlib>

#include "audio/audio_bridge.h"
#include "document/document.h"
#include "view/editor/scaled_x_axis.h"
#include "view/piano/piano_scene.h"
#include "view/piano/piano_state.h"
#include "view/piano/sing_note_item.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

constexpr int kMinLength = 15;
constexpr double kConsonantLimitSeconds = 1.0;
constexpr double kBreathLimitSeconds = 0.8;

}  // namespace

void NoteDragOp::Move(SingNoteItem* item, double press_x, double pointer_x, double pointer_y) {
    const double px = controller_->PixelsPerTick();
    const int dx = static_cast<int>(pointer_x / px) - static_cast<int>(press_x / px);
    const int tick_delta = SnappedDelta(item, dx);
    int key_delta = 0;
    // Rap type 1 keeps its keys, so such notes move in time only.
    if (controller_->RapType() != 1) {
        // Rows count down from the top: with a row height of 20, a pointer at y 1210 gives 128 -
        // 60.5 = 67.5, truncated to key 67.
        key_delta = static_cast<int>(128 - pointer_y / controller_->RowHeight()) - item->GetNote()->key_index();
    }
    MoveSelected(tick_delta, key_delta, true, item);
}

int NoteDragOp::SnappedDelta(const SingNoteItem* item, int delta) const {
    const int real_pos = controller_->ToAbsoluteTick(0);
    const int start = item->GetNote()->start_pos();
    // Snapping works on absolute ticks because the pattern need not start on the grid. For a
    // pattern at 100, a note at 50, a delta of 200 and a grid of 120, tick 350 snaps to 240, which
    // is 140 in the pattern, so the result is 90.
    const int absolute = real_pos + start + delta;
    const ScaledXAxis* axis = controller_->scale_x();
    const int snapped = axis != nullptr ? axis->SnapTick(absolute, false) : absolute;
    return std::max(0, snapped - real_pos) - start;
}

void NoteDragOp::MoveSelected(int tick_delta, int key_delta, bool snap_each, SingNoteItem* item) {
    const QList<SingNoteItem*> items = controller_->SelectedItemsSorted();
    if (items.isEmpty()) {
        return;
    }
    // The group takes the smallest delta that its items allow. With a grid of 120, a pattern at 0,
    // starts 240 and 960 and a delta of -300, the first can move just -240, so both do.
    if (snap_each) {
        int d = tick_delta;
        for (const SingNoteItem* each : items) {
            const int e = SnappedDelta(each, d);
            if (e != tick_delta && std::abs(e) < std::abs(d)) {
                d = e;
            }
        }
        tick_delta = d;
    }
    // Shrinks the key change the same way: keys 120 and 125 moved by 5 both move by 2, as the
    // second stops at 127.
    for (const SingNoteItem* each : items) {
        const int key = each->GetNote()->key_index();
        const int clamped = std::clamp(key + key_delta, 0, 127);
        if (std::abs(clamped - key) < std::abs(key_delta)) {
            key_delta = clamped - key;
        }
    }
    for (SingNoteItem* each : items) {
        each->BeginEdit();
        each->SetPendingStart(each->GetNote()->start_pos() + tick_delta);
        each->SetPendingKey(each->GetNote()->key_index() + key_delta);
        each->UpdatePosition();
    }
    const SingNoteItem* sounding = item != nullptr ? item : items.first();
    AudioBridge::GetInstance()->PlayPianoKey(sounding->pending_key());
}

void NoteDragOp::DragLeftEdge(SingNoteItem* item, double pointer_x) {
    const int tick = controller_->ToPatternTick(PianoScene::SceneXToTick(controller_->document(), controller_->scale_x(), pointer_x));
    const int diff = tick - item->EffectiveStart();
    for (SingNoteItem* each : controller_->SelectedItemsSorted()) {
        each->BeginEdit();
        const int start = each->EffectiveStart();
        const int length = each->EffectiveLength();
        // Moving right must leave at least 15 ticks: a length of 100 accepts 85 but not 90. Moving
        // left must not pass the pattern start. An item that fails keeps its values while others
        // still change.
        const bool apply = diff >= 0 ? length - diff >= kMinLength : start + diff >= 0;
        if (apply) {
            each->SetPendingStart(start + diff);
            each->SetPendingLength(length - diff);
            each->UpdatePosition();
        }
    }
}

void NoteDragOp::DragRightEdge(SingNoteItem* item, double pointer_x) {
    const int tick = controller_->ToPatternTick(PianoScene::SceneXToEndTick(controller_->scale_x(), pointer_x));
    const int diff = tick - item->EffectiveEnd();
    for (SingNoteItem* each : controller_->SelectedItemsSorted()) {
        each->BeginEdit();
        const int length = each->EffectiveLength() + diff;
        if (length >= kMinLength) {
            each->SetPendingLength(length);
            each->UpdatePosition();
        }
    }
}

void NoteDragOp::DragConsonant(SingNoteItem* item, double pointer_x) {
    DragBeforeStart(item, pointer_x, kConsonantLimitSeconds, &SingNoteItem::SetPendingConsonantLen);
}

void NoteDragOp::DragBreath(SingNoteItem* item, double pointer_x) {
    DragBeforeStart(item, pointer_x, kBreathLimitSeconds, &SingNoteItem::SetPendingSpLen);
}

void NoteDragOp::DragBeforeStart(SingNoteItem* item, double pointer_x, double limit_seconds,
                                 void (SingNoteItem::*set_pending)(int)) {
    // Only the dragged note gets a consonant or breath.
    if (controller_->SelectedItemsSorted().size() > 1 && item->scene() != nullptr) {
        // Clearing the selection also deselects the dragged item, so it is selected again.
        item->scene()->clearSelection();
        item->setSelected(true);
    }
    const int tick = controller_->ToPatternTick(static_cast<int>(pointer_x / controller_->PixelsPerTick()));
    const auto work = controller_->document().work();
    const int limit = work ? work->SecondToTick(limit_seconds) : 0;
    // Without a work the limit is 0, which ends up as length 1, as does a pointer at or past the
    // start.
    const int length = std::min(limit, item->EffectiveStart() - tick);
    item->BeginEdit();
    (item->*set_pending)(length <= 0 ? 1 : length);
    item->UpdatePosition();
}

}  // namespace zerlin
