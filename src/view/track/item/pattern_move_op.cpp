/*
 * Works out one shift in ticks and rows for the whole selection during a drag and writes it to the
 * items as pending values. Move measures from the press point, lets SnapDelta and the track range
 * reduce the distance, then applies it to each item. Audio clips also pass through KeepSecondsAt,
 * because their tick lengths vary with the tempo.
 */
#include "view/track/item/pattern_move_op.h"

#include <QGraphicsSceneMouseEvent>

#include <algorithm>
#include <cstdlib>

#include "document/document.h"
#include "view/editor/scaled_x_axis.h"
#include "view/track/item/audio_pattern_item.h"
#include "view/track/item/base_pattern_item.h"
#include "view/track/track_scene.h"
#include "view/track/track_state.h"
#include "works/bean/audio_pattern.h"
#include "works/bean/work.h"

namespace zerlin {
namespace {

/// An audio clip keeps its times in seconds wherever it lands: its other ticks follow the tempo
/// map at the new position.
void KeepSecondsAt(const Document& document, BasePatternItem* item, int real_pos) {
    const auto clip = std::dynamic_pointer_cast<AudioPattern>(item->GetPattern());
    const auto work = document.work();
    if (!clip || !work) {
        return;
    }
    const double t = work->TickToSecond(real_pos);
    const int play_pos = work->SecondToTick(t + clip->play_pos_seconds()) - real_pos;
    item->SetPendingPlayPos(play_pos);
    // GetPlayPos reads back the offset set just above, so the item must already be editing. At a
    // steady 960 ticks a second, an offset of 1 s and a duration of 2 s give 960 and 1920 ticks.
    item->SetPendingPlayLength(work->SecondToTick(t + clip->play_pos_seconds() + clip->play_dur_seconds()) -
                               real_pos - item->GetPlayPos());
    item->SetPendingRealLength(work->SecondToTick(t + clip->real_dur_seconds()) - real_pos);
}

}  // namespace

int PatternMoveOp::SnapDelta(const BasePatternItem* item, int delta) const {
    const int start = item->press_real_pos() + item->GetPlayPos();
    const ScaledXAxis* scale = state_->GetTimeScale();
    const int snapped = scale != nullptr ? scale->SnapTick(start + delta, false) : start + delta;
    // Holds the shown start at tick 0 or later: from 960, a snapped target of -240 gives a delta
    // of -960.
    return std::max(0, snapped) - start;
}

void PatternMoveOp::Move(const QGraphicsSceneMouseEvent* event, BasePatternItem* dragged) {
    const ScaledXAxis* scale = state_->GetTimeScale();
    const double s = scale != nullptr ? scale->pixels_per_unit() : ScaledXAxis::kUnit;
    const int raw = static_cast<int>(event->scenePos().x() / s) - static_cast<int>(dragged->press_point().x() / s);
    const QList<BasePatternItem*> selected = state_->SelectedPatternItems();

    int delta = SnapDelta(dragged, raw);
    for (const BasePatternItem* item : selected) {
        if (item == dragged) {
            continue;
        }
        const int candidate = SnapDelta(item, delta);
        // One shared shift keeps the group's spacing, so the smallest wins: if the dragged item
        // wants -960 and another starts at 480, that one allows only -480 and all move by -480.
        if (std::abs(candidate) < std::abs(delta)) {
            delta = candidate;
        }
    }

    const auto work = state_->document().work();
    const int last_row = work ? work->GetTrackCount() - 1 : 0;
    const TrackScene* scene = state_->GetScene();
    const int pointer_row = scene != nullptr ? scene->RowAt(event->scenePos().y()) : dragged->GetCurrentTrackIndex();
    int rows = std::clamp(pointer_row, 0, std::max(last_row, 0)) - dragged->GetCurrentTrackIndex();
    for (const BasePatternItem* item : selected) {
        if (item == dragged) {
            continue;
        }
        const int current = item->GetCurrentTrackIndex();
        const int change = std::clamp(current + rows, 0, std::max(last_row, 0)) - current;
        // The same rule for rows: with 4 tracks and a drag of +2, an item on row 2 can only go to
        // row 3, so the group moves by 1.
        if (std::abs(change) < std::abs(rows)) {
            rows = change;
        }
    }

    for (BasePatternItem* item : selected) {
        // Must come first: it fills the pending values from the model and would overwrite those
        // set below. On later moves it does nothing.
        item->BeginEdit();
        item->SetPendingTrackIndex(item->GetCurrentTrackIndex() + rows);
        const int real_pos = item->press_real_pos() + delta;
        item->SetPendingRealPos(real_pos);
        KeepSecondsAt(state_->document(), item, real_pos);
        item->UpdateGeometry();
        if (TrackScene* track_scene = state_->GetScene()) {
            track_scene->ExpandWorksDurationWhenNeed(item->GetEndTick());
        }
    }
}

}  // namespace zerlin
