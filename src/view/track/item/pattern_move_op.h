#pragma once
class QGraphicsSceneMouseEvent;

namespace zerlin {

class BasePatternItem;
class TrackState;

/// Moves every selected pattern item by one snapped time delta and one row delta, measured from
/// the press, as pending edits. Owned by one item; GUI thread only.
class PatternMoveOp {
public:
    explicit PatternMoveOp(TrackState* state) : state_(state) {}

    /// `dragged` is the item that received the press.
    void Move(const QGraphicsSceneMouseEvent* event, BasePatternItem* dragged);

private:
    /// The delta near `delta` that puts the item's window start on the grid, never before tick 0.
    int SnapDelta(const BasePatternItem* item, int delta) const;

    TrackState* state_;
};

}  // namespace zerlin
