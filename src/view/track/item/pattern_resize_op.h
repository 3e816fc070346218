#pragma once

class QGraphicsSceneMouseEvent;

namespace zerlin {

class BasePatternItem;
class TrackState;

/// Trims the head or the tail of every selected pattern item to the pointer's snapped tick, as
/// pending edits; a window never gets shorter than one beat (480 ticks). Owned by one item; GUI
/// thread only.
class PatternResizeOp {
public:
    static constexpr int kMinLength = 480;

    explicit PatternResizeOp(TrackState* state) : state_(state) {}

    void ResizeHead(const QGraphicsSceneMouseEvent* event, BasePatternItem* dragged);
    void ResizeTail(const QGraphicsSceneMouseEvent* event, BasePatternItem* dragged);

private:
    /// The pointer's tick, snapped unless Ctrl is held or snapping is off.
    int SnappedTick(double scene_x) const;

    TrackState* state_;
};

}  // namespace zerlin
