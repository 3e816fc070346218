#pragma once
#include "view/editor/base_scale.h"

namespace zerlin {

/// The pitch axis of the piano roll: 19 px per semitone at factor 1, 128 rows with pitch 127 on top.
class PianoScaleYAxis final : public BaseScale {
    Q_OBJECT
public:
    static constexpr double kUnit = 19.0;
    static constexpr int kRows = 128;

    explicit PianoScaleYAxis(QObject* parent, double factor = 1.0) : BaseScale(kUnit, factor, parent) {}

    double GetMaximumScaleFactor() const override { return 128.0 / kUnit; }
    double GetMinimumScaleFactor() const override { return 8.0 / kUnit; }

    /// Scene y of the lower edge of the row of `pitch`.
    double PitchToSceneY(double pitch) const { return (kRows - pitch) * pixels_per_unit(); }
    /// The fractional pitch at a scene y.
    double SceneYToPitch(double y) const { return kRows - y / pixels_per_unit(); }
};

}  // namespace zerlin
