/*
 * Keeps control points in a list ordered by tick and draws one cubic path through them. Insert,
 * Remove and Clear change the list and then call RebuildPath, which maps each point through SceneX
 * and SceneY. Points are shared objects that callers may move in place, so the path follows such a
 * move, or a zoom, only when RebuildPath is called again.
 */
#include "view/piano/params/anchor_data.h"

#include <algorithm>

#include "view/editor/piano_scale_y_axis.h"
#include "view/editor/scaled_x_axis.h"

void AnchorData::Insert(const std::shared_ptr<QPointF>& point) {
    if (!point) {
        return;
    }
    // The search relies on the list being in order; RebuildPath does not sort again after a point
    // is moved past its neighbour.
    const auto at = std::upper_bound(points_.begin(), points_.end(), point->x(),
                                     [](double tick, const std::shared_ptr<QPointF>& p) { return tick < p->x(); });
    points_.insert(at, point);
    RebuildPath();
}

bool AnchorData::Remove(const std::shared_ptr<QPointF>& point) {
    const bool removed = points_.removeOne(point);
    RebuildPath();
    return removed;
}

void AnchorData::Clear() {
    points_.clear();
    RebuildPath();
}

void AnchorData::Assign(const AnchorData& other) {
    points_ = other.points_;
    path_ = other.path_;
    time_axis_ = other.time_axis_;
    pitch_axis_ = other.pitch_axis_;
}

std::pair<int, int> AnchorData::TickSpan() const {
    if (points_.size() < 2) {
        return {0, 0};
    }
    return {static_cast<int>(points_.front()->x()), static_cast<int>(points_.back()->x())};
}

double AnchorData::SceneX(double tick) const {
    // The fraction is cut off, so tick 480.9 lands on the same x as 480.
    const double whole = static_cast<int>(tick);
    // Without a view the axis stands at factor 1.
    return time_axis_ != nullptr ? time_axis_->TickToSceneX(whole) : whole * zerlin::ScaledXAxis::kUnit;
}

double AnchorData::SceneY(double pitch) const {
    using zerlin::PianoScaleYAxis;
    return pitch_axis_ != nullptr ? pitch_axis_->PitchToSceneY(pitch)
                                  : (PianoScaleYAxis::kRows - pitch) * PianoScaleYAxis::kUnit;
}

double AnchorData::PitchAt(double scene_y) const {
    using zerlin::PianoScaleYAxis;
    return pitch_axis_ != nullptr ? pitch_axis_->SceneYToPitch(scene_y)
                                  : PianoScaleYAxis::kRows - scene_y / PianoScaleYAxis::kUnit;
}

void AnchorData::RebuildPath() {
    path_ = QPainterPath();
    if (points_.size() < 2) {
        return;
    }
    path_.moveTo(SceneX(points_.front()->x()), SceneY(points_.front()->y()));
    for (qsizetype i = 1; i < points_.size(); ++i) {
        const double x1 = SceneX(points_[i - 1]->x());
        const double y1 = SceneY(points_[i - 1]->y());
        const double x2 = SceneX(points_[i]->x());
        const double y2 = SceneY(points_[i]->y());
        // Both control points sit at the middle x: anchors at (0, 100) and (40, 60) get (20, 100)
        // and (20, 60).
        const double xm = (x1 + x2) / 2.0;
        // Horizontal tangents at both ends keep the curve from overshooting between anchors.
        path_.cubicTo(QPointF(xm, y1), QPointF(xm, y2), QPointF(x2, y2));
    }
}

AnchorData MakeAnchorData(const AnchorData& source) {
    AnchorData copy;
    copy.Assign(source);
    // Assign has just shared the point objects; only this list is emptied. The copied path still
    // fits, since the new points have equal coordinates.
    copy.points_.clear();
    for (const auto& point : source.points()) {
        copy.points_.append(std::make_shared<QPointF>(*point));
    }
    return copy;
}
