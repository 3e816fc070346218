#pragma once
#include "view/editor/base_scale.h"

namespace zerlin {

/// The track-row axis of the arrangement view: 76 px per track row at factor 1.
class TrackScaleYAxis final : public BaseScale {
    Q_OBJECT
public:
    static constexpr double kUnit = 76.0;

    explicit TrackScaleYAxis(QObject* parent, double factor = 1.0) : BaseScale(kUnit, factor, parent) {}

    double GetMaximumScaleFactor() const override { return 160.0 / kUnit; }
    double GetMinimumScaleFactor() const override { return 1.0; }

    /// Height in pixels of the lane area above the first track; 0 when the lanes are hidden.
    float control_area_height() const { return control_area_height_; }
    void SetControlAreaHeight(float height);

signals:
    void TrackHeightChanged();

private:
    float control_area_height_ = 0;
};

}  // namespace zerlin
