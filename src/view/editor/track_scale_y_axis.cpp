/*
 * Stores the lane height before announcing it, so listeners read the new value.
 */
#include "view/editor/track_scale_y_axis.h"

namespace zerlin {

void TrackScaleYAxis::SetControlAreaHeight(float height) {
    control_area_height_ = height;
    emit TrackHeightChanged();
}

}  // namespace zerlin
