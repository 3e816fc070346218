#include "view/editor/base_scale.h"

#include <algorithm>
#include <cmath>

namespace zerlin {

BaseScale::BaseScale(double unit, double factor, QObject* parent) : QObject(parent), unit_(unit), factor_(factor) {}

double BaseScale::GetMaximumScaleFactor() const { return -1; }

double BaseScale::GetMinimumScaleFactor() const { return -1; }

void BaseScale::set_scale_factor(double factor) {
    if (std::isnan(factor)) {
        emit ScaleChanged();
        return;
    }
    const double max = GetMaximumScaleFactor();
    if (max > 0) {
        factor = std::min(max, factor);
    }
    const double min = GetMinimumScaleFactor();
    if (min > 0) {
        factor = std::max(min, factor);
    }
    // Without a lower limit (an empty song) a zoom-out could reach 0 or below; every
    // pixel-to-tick division needs a finite positive factor, so such a request keeps the old one.
    if (std::isfinite(factor) && factor > 0) {
        factor_ = factor;
    }
    emit ScaleChanged();
}

}  // namespace zerlin
