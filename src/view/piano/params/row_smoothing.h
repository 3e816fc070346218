#pragma once
#include <QList>

namespace zerlin {

/// Smooths a list of pixel rows (one per column, <= 0 for none) in place: every column with
/// three columns on each side within [0, count) and a row above 0 becomes the mean of itself and
/// those of its six neighbours that are above 0. Reads the values from before the pass, so a
/// mean never feeds on already smoothed neighbours.
inline void SmoothRows(QList<float>& rows, int count) {
    const QList<float> before = rows;
    for (int j = 3; j + 3 < count; ++j) {
        if (before[j] <= 0.0f) {
            continue;
        }
        float sum = before[j];
        int n = 1;
        for (int k = j - 3; k <= j + 3; ++k) {
            if (k != j && before[k] > 0.0f) {
                sum += before[k];
                ++n;
            }
        }
        rows[j] = sum / static_cast<float>(n);
    }
}

}  // namespace zerlin
