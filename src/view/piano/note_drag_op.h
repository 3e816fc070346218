#pragma once

namespace zerlin {

class PianoState;
class SingNoteItem;

/// Applies one drag or keyboard move to the pending values of the selected note items. Holds
/// only the controller; each note item owns two, the controller one. GUI thread only.
class NoteDragOp {
public:
    explicit NoteDragOp(PianoState* controller) : controller_(controller) {}

    /// A move drag of `item` from `press` to `pointer` (scene points).
    void Move(SingNoteItem* item, double press_x, double pointer_x, double pointer_y);
    /// Moves every selected item by the same tick and key delta, shrunk so that the whole group
    /// keeps its shape, stays in the pattern (snapped when `snap_each`) and within keys 0..127.
    void MoveSelected(int tick_delta, int key_delta, bool snap_each, SingNoteItem* item);
    /// The delta that puts the item's committed start on the grid nearest below start + delta,
    /// never before the pattern start.
    int SnappedDelta(const SingNoteItem* item, int delta) const;
    void DragLeftEdge(SingNoteItem* item, double pointer_x);
    void DragRightEdge(SingNoteItem* item, double pointer_x);
    void DragConsonant(SingNoteItem* item, double pointer_x);
    void DragBreath(SingNoteItem* item, double pointer_x);

private:
    /// Sets the pending length before the start (consonant or breath) to the pointer's distance
    /// from it, at most `limit_seconds` and at least 1 tick.
    void DragBeforeStart(SingNoteItem* item, double pointer_x, double limit_seconds,
                         void (SingNoteItem::*set_pending)(int));

    PianoState* controller_;
};

}  // namespace zerlin
