/*
 * Sweeps the columns from left to right, keeping open runs of rising extent on a stack, and emits
 * a run's rectangles once a lower column ends it.
 */
#include "view/editor/internal/outline_runs.h"

#include <QRect>

#include <algorithm>

namespace zerlin {

// Columns rise into a stack of open runs; a lower column closes the runs above it.
void AppendOutlineRuns(const QVector<int>& extents, int left, int base, int direction, QVector<QRect>* rects) {
    struct Run {
        int start;
        int extent;
    };
    QVector<Run> open;
    const auto append = [&](int from, int to, int low, int high) {
        for (int level = low; level < high; level += kOutlineRowsPerFill) {
            const int rows = std::min(kOutlineRowsPerFill, high - level);
            // Upward, the base row itself stays out: base 100 with 5 rows covers 95 to 99.
            const int top = direction > 0 ? base + level : base - level - rows;
            rects->append(QRect(left + from, top, to - from, rows));
        }
    };
    const int columns = static_cast<int>(extents.size());
    for (int i = 0; i <= columns; ++i) {
        const int extent = i < columns ? std::max(extents[i], 0) : 0;   // past the end: everything closes
        int start = i;
        // For extents 2, 5, 5, 1, column 3 closes rows 2 to 5 over columns 1 and 2, then row 1
        // over columns 0 to 2, and reopens at column 0.
        while (!open.isEmpty() && open.last().extent > extent) {
            const Run run = open.takeLast();
            const int below = std::max(extent, open.isEmpty() ? 0 : open.last().extent);
            append(run.start, i, below, run.extent);
            start = run.start;
        }
        if (extent > (open.isEmpty() ? 0 : open.last().extent)) {
            open.append({start, extent});
        }
    }
}

}  // namespace zerlin
