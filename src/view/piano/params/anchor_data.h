#pragma once
#include <QList>
#include <QPainterPath>
#include <QPointF>

#include <memory>
#include <utility>

namespace zerlin {
class ScaledXAxis;
}

/// The anchor tool's control points (x an absolute tick, y a scene y of the pitch axis), sorted
/// by tick, and the smooth path through them in scene coordinates. Points are shared objects:
/// an assigned set shares them, a copy made by MakeAnchorData does not. GUI thread only.
class AnchorData {
public:
    AnchorData() = default;
    explicit AnchorData(zerlin::ScaledXAxis* time_axis) : time_axis_(time_axis) {}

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

private:
    friend AnchorData MakeAnchorData(const AnchorData& source);
    double SceneX(double tick) const;

    QList<std::shared_ptr<QPointF>> points_;
    QPainterPath path_;
    zerlin::ScaledXAxis* time_axis_ = nullptr;
};

/// A deep copy: new point objects with the same coordinates, the same axis and path.
AnchorData MakeAnchorData(const AnchorData& source);
