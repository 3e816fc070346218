#pragma once
#include <QPen>
#include <QVector>

#include <cstdint>
#include <vector>

class QPainter;

namespace zerlin {

class Work;

/// Tick positions of the time grid shared by the editor background and the time ruler.
struct TimeGridLines {
    std::vector<int64_t> bars;
    std::vector<int64_t> beats;
    std::vector<int64_t> grids;
};

/// The grid over ticks [first, last] at `pixels_per_tick`: starts one bar before the first visible
/// bar, covers at least two bars, and coarsens until neighbouring lines are 20 px apart or more.
/// The grid step is one beat in the arrangement view, else the work's snap step.
TimeGridLines CollectTimeGrid(const Work& work, double pixels_per_tick, int first, int last, bool track_view);

/// The coarsening alone, for one signature: the spacing in ticks between drawn positions.
int64_t TimeGridSpacing(int64_t beat, int64_t bar, int64_t grid, double pixels_per_tick);

/// Draws vertical lines at `xs` from `top` to `bottom` with `pen` (width 1, solid or dashed), the
/// pixels `QPainter::drawLines` would set. Unscaled and aliased, they are filled as rectangles:
/// stroked one by one, each full-height line is blended span by span on its own.
void DrawVerticalLines(QPainter* painter, const QVector<double>& xs, double top, double bottom, const QPen& pen);

}  // namespace zerlin
