/*
 * Turns a pointer position into a new start or end for the window each selected pattern shows,
 * leaving the content's own position alone. The pointer is measured once against the dragged item:
 * a head drag yields a play offset, a tail drag a change of length. Both loops open the edit on an
 * item before storing its pending values, then refresh its geometry.
 */
#include "view/track/item/pattern_resize_op.h"

#include <QGraphicsSceneMouseEvent>

#include <algorithm>

#include "document/document.h"
#include "view/editor/scaled_x_axis.h"
#include "view/track/item/base_pattern_item.h"
#include "view/track/track_scene.h"
#include "view/track/track_state.h"
#include "works/bean/audio_pattern.h"
#include "works/bean/work.h"

namespace zerlin {

int PatternResizeOp::SnappedTick(double scene_x) const {
    const ScaledXAxis* scale = state_->GetTimeScale();
    if (scale == nullptr) {
        // Without a scale the tick is not snapped and its fraction is dropped.
        return static_cast<int>(scene_x / ScaledXAxis::kUnit);
    }
    return scale->SnapTick(scale->SceneXToTick(scene_x), false);
}

void PatternResizeOp::ResizeHead(const QGraphicsSceneMouseEvent* event, BasePatternItem* dragged) {
    int d = SnappedTick(event->scenePos().x()) - dragged->GetRealPos();
    // One play offset for all, carried from item to item in the state's order.
    for (BasePatternItem* item : state_->SelectedPatternItems()) {
        d = std::max(d, 0);
        if (item->GetRealPos() + d < 0) {
            d = -item->GetPattern()->real_pos();
        }
        // The window keeps its end and never outgrows the content.
        const int length = std::min(item->GetLength() - (d - item->GetPlayPos()), item->GetPattern()->real_dur());
        item->BeginEdit();
        if (length < kMinLength) {
            // Puts the start 480 ticks before the current end: a real position of 960 and an end
            // of 2400 give 960. The end is read before the new values are stored.
            item->SetPendingPlayPos(item->GetEndTick() - item->GetRealPos() - kMinLength);
            item->SetPendingPlayLength(kMinLength);
        } else {
            item->SetPendingPlayPos(d);
            item->SetPendingPlayLength(length);
        }
        item->UpdateGeometry();
    }
}

void PatternResizeOp::ResizeTail(const QGraphicsSceneMouseEvent* event, BasePatternItem* dragged) {
    const ScaledXAxis* scale = state_->GetTimeScale();
    const int end = scale != nullptr ? scale->SnapEndTick(scale->SceneXToTick(event->scenePos().x()))
                                     : SnappedTick(event->scenePos().x());
    // Taken before the loop alters any item, so the selection shares one change: a dragged end of
    // 3360 pulled to 3840 adds 480 ticks.
    const int change = end - dragged->GetEndTick();
    const auto work = state_->document().work();
    for (BasePatternItem* item : state_->SelectedPatternItems()) {
        int length = std::max(item->GetLength() + change, kMinLength);
        if (const auto clip = std::dynamic_pointer_cast<AudioPattern>(item->GetPattern()); clip && work) {
            // The window cannot pass the end of the audio.
            const int audio_end = work->SecondToTick(clip->real_pos_seconds() + clip->real_dur_seconds());
            length = std::min(length, audio_end - item->GetStartTick());
        }
        item->BeginEdit();
        item->SetPendingPlayLength(length);
        item->UpdateGeometry();
        if (TrackScene* scene = state_->GetScene()) {
            scene->ExpandWorksDurationWhenNeed(item->GetEndTick());
        }
    }
}

}  // namespace zerlin
