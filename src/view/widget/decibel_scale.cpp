/*
 * Converts between decibels and pixels along a bar. The two factories derive the segment positions
 * from the bar's width, and both conversions pick a segment by comparing their input with those
 * positions.
 */
#include "view/widget/decibel_scale.h"

#include <algorithm>
#include <cmath>

namespace zerlin {

DecibelScale DecibelScale::ForFader(int width) {
    const double usable = width - 17.0;
    return {usable * 8.0 / 9.0 + 3.0, usable / 9.0 + 3.0, usable * 4.0 / 9.0 + 3.0};
}

DecibelScale DecibelScale::ForReverb(int width) { return {width * 8.0 / 9.0, width / 9.0, width * 4.0 / 9.0}; }

// With ForReverb(180) zero is 160, span 20 and linear 80: 3 dB gives 160 + 3 / 6 * 20 = 170, and
// -12 dB gives 80 + 12 / 24 * 80 = 120.
int DecibelScale::DbToPixel(double db) const {
    double x;
    if (db > 0 && std::abs(db) * 1e12 > 0) {
        x = zero + db / 6.0 * span;
    } else if (std::abs(db) * 1e12 <= 0) {
        x = zero;
    } else if (db > -24.0) {
        x = linear + (db + 24.0) / 24.0 * linear;
    } else {
        x = std::pow(linear, (db + 72.0) / 48.0);
    }
    return static_cast<int>(x);
}

double DecibelScale::PixelToDb(int x) const {
    double db;
    if (x > zero + 2) {
        db = (x - zero) / span * 6.0;
    } else if (x > zero - 2 && x < zero + 2) {
        db = 0;
    } else if (x > linear) {
        db = (x - linear) / linear * 24.0 - 24.0;
    } else {
        db = std::log(static_cast<double>(x)) / std::log(linear) * 48.0 - 72.0;
    }
    return Clamp(db);
}

double DecibelScale::Clamp(double db) {
    // Tested first because std::clamp would pass not-a-number through; the logarithm of a negative
    // pixel produces one.
    if (std::isnan(db)) {
        return kMinDb;
    }
    return std::clamp(db, kMinDb, kMaxDb);
}

}  // namespace zerlin
