#pragma once
#include <QList>
#include <QPainterPath>
#include <QPointF>

#include <memory>
#include <utility>

namespace zerlin {
class PianoScaleYAxis;
class ScaledXAxis;
}

/// The anchor tool's control points (x an absolute tick, y a pitch), sorted by tick, and the
/// smooth path through them in scene coordinates of the current zoom. Points are kept in ticks
/// and pitch so that a zoom moves them with the notes. Points are shared objects: an assigned
/// set shares them, a copy made by MakeAnchorData does not. GUI thread only.
class AnchorData {
public:
    AnchorData() = default;
    explicit AnchorData(zerlin::ScaledXAxis* time_axis, zerlin::PianoScaleYAxis* pitch_axis = nullptr)
        : time_axis_(time_axis), pitch_axis_(pitch_axis) {}

    /// Binary search on the tick; a point with an equal tick goes after the existing ones.
    void Insert(const std::shared_ptr<QPointF>& point);
    /// By identity; false when the set does not hold this object.
    bool Remove(const std::shared_ptr<QPointF>& point);
    void Clear();
    /// Shares the other set's points and copies its path and axis.
    void Assign(const AnchorData& other);
    /// Rebuilds the path, e.g. after a point was moved in place or the axis zoomed.
    void RebuildPath();

    /// First and last tick; (0, 0) with fewer than two points.
    std::pair<int, int> TickSpan() const;

    const QList<std::shared_ptr<QPointF>>& points() const { return points_; }
    const QPainterPath& path() const { return path_; }
    zerlin::ScaledXAxis* time_axis() const { return time_axis_; }
    void set_time_axis(zerlin::ScaledXAxis* axis) { time_axis_ = axis; }
    zerlin::PianoScaleYAxis* pitch_axis() const { return pitch_axis_; }

    /// Scene coordinates of a tick (its whole part) and of a pitch at the axes' current zoom;
    /// factor 1 without axes.
    double SceneX(double tick) const;
    double SceneY(double pitch) const;
    /// The pitch at a scene y.
    double PitchAt(double scene_y) const;

private:
    friend AnchorData MakeAnchorData(const AnchorData& source);

    QList<std::shared_ptr<QPointF>> points_;
    QPainterPath path_;
    zerlin::ScaledXAxis* time_axis_ = nullptr;
    zerlin::PianoScaleYAxis* pitch_axis_ = nullptr;
};

/// A deep copy: new point objects with the same coordinates, the same axis and path.
AnchorData MakeAnchorData(const AnchorData& source);
