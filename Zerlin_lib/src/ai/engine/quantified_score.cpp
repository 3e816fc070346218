/*
 * Sums a score's length and hands out its curves.
 */
#include "ai/engine/quantified_score.h"

#include "works/bean/curve_container.h"

namespace zerlin {

double QuantifiedScore::Duration() const {
    double sum = 0;
    for (const auto& syllable : syllables) {
        sum += syllable->Duration();
    }
    return sum;
}

QList<float> QuantifiedScore::GetCurve(int id) const {
    // Tests the pointer and the id range before the container is asked for the curve.
    if (!curves || id < 0 || id >= CurveContainer::kCurveCount) {
        return {};
    }
    return curves->GetCurve(id);
}

}  // namespace zerlin
