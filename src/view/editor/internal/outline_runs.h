#pragma once
#include <QRect>
#include <QVector>

namespace zerlin {

// Fewer rows than the raster engine hands to the global thread pool in one fill (96): the GUI
// thread would wait for that pool there, and on a busy pool or machine that wait is a stall.
inline constexpr int kOutlineRowsPerFill = 64;

/// Cuts the area under `extents` (rows per column from row `base`, going `direction` = -1 up or
/// 1 down) into rectangles of at most kOutlineRowsPerFill rows, each a run of
/// columns over a span of rows, with column 0 at `left`. Every pixel is covered once. Wide runs,
/// not columns: the raster engine fills a rectangle row by row, so one-pixel columns cost a call
/// per pixel.
void AppendOutlineRuns(const QVector<int>& extents, int left, int base, int direction, QVector<QRect>* rects);

}  // namespace zerlin
