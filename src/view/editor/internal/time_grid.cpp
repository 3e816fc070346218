#include "view/editor/internal/time_grid.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "works/bean/work.h"

namespace zerlin {

namespace {

constexpr double kMinLineGapPx = 20;
// Far beyond any song; keeps a spacing on a vanishing zoom finite.
constexpr int64_t kMaxSpacing = int64_t{1} << 40;

}  // namespace

int64_t TimeGridSpacing(int64_t beat, int64_t bar, int64_t grid, double pixels_per_tick) {
    const auto px = [pixels_per_tick](int64_t ticks) { return static_cast<double>(ticks) * pixels_per_tick; };
    int64_t s = std::gcd(beat, grid);
    // Coarser grid multiples first (not monotonic: 240, 120, 480 for grid 120 and beat 480), then
    // beat multiples within the bar, then whole bars.
    for (int64_t k = 2; px(s) < kMinLineGapPx && s < beat; ++k) {
        s = std::gcd(beat, k * grid);
    }
    for (int64_t k = 2; px(s) < kMinLineGapPx && s < bar; ++k) {
        s = std::gcd(bar, k * beat);
    }
    if (px(s) < kMinLineGapPx) {
        // The least k >= 2 with k bars at least 20 px wide, found directly so a tiny zoom cannot stall.
        const double wanted = std::ceil(kMinLineGapPx / px(bar));
        int64_t k = std::isfinite(wanted) ? std::max<int64_t>(2, static_cast<int64_t>(std::min(wanted, 1e12)))
                                          : kMaxSpacing;
        k = std::min(k, kMaxSpacing / bar);
        while (px(k * bar) < kMinLineGapPx && k * bar < kMaxSpacing) {
            ++k;
        }
        s = k * bar;
    }
    return s;
}

TimeGridLines CollectTimeGrid(const Work& work, double pixels_per_tick, int first, int last, bool track_view) {
    TimeGridLines lines;
    const int first_bar = std::max(0, work.GetBarIndexByTick(first));
    const int first_bar_start = work.GetBarStartTick(first_bar);
    const int start_bar_ticks = work.GetBarTicks(work.GetBeatByTick(first_bar_start));
    const int64_t start = std::max<int64_t>(0, int64_t{first_bar_start} - start_bar_ticks);
    int64_t end = last;
    if (end - start < start_bar_ticks) {
        end = start + 2 * int64_t{start_bar_ticks};
    }
    const int count = work.GetBeatCount();
    // A work without signatures reads as one 4/4 segment (the model's default for a null signature).
    const int from = count == 0 ? 0 : std::max(0, work.GetBeatIndex(work.GetBeatByTick(static_cast<int>(start))));
    const int to = count == 0 ? 0
                              : std::max(from, work.GetBeatIndex(work.GetBeatByTick(static_cast<int>(
                                                   std::min<int64_t>(end, std::numeric_limits<int>::max())))));
    for (int i = from; i <= to; ++i) {
        const std::shared_ptr<Beat> signature = count == 0 ? nullptr : work.GetBeat(i);
        const int64_t segment_start = count == 0 ? 0 : work.GetBeatStartTick(signature);
        const int64_t next = i + 1 < count ? work.GetBeatStartTick(work.GetBeat(i + 1)) : work.duration();
        const int64_t segment_end = std::min(next, end);
        const int64_t beat = work.GetTicksPerBeat(signature);
        const int64_t bar = work.GetBarTicks(signature);
        const int64_t grid = track_view ? beat : work.GetSnapTicks(signature);
        const int64_t s = TimeGridSpacing(beat, bar, grid, pixels_per_tick);
        int64_t t = segment_start;
        if (t < start) {
            t += (start - segment_start + s - 1) / s * s;
        }
        // Counted from the first drawn position, as the ruler and the background agree on it.
        for (int64_t n = 0; t < segment_end; t += s, n += s) {
            if (n % bar == 0) {
                lines.bars.push_back(t);
            } else if (n % beat == 0) {
                lines.beats.push_back(t);
            } else if (n % grid == 0) {
                lines.grids.push_back(t);
            }
        }
    }
    return lines;
}

void DrawVerticalLines(QPainter* painter, const QVector<double>& xs, double top, double bottom, const QPen& pen) {
    // Device coordinates: a widget painting into its window's backing store is offset in it.
    const QTransform to_device = painter->deviceTransform();
    const QVector<qreal> dashes = pen.style() == Qt::SolidLine ? QVector<qreal>{} : pen.dashPattern();
    const bool whole_dashes = dashes.size() == 2 && dashes[0] >= 1 && dashes[1] >= 1 &&
                              dashes[0] == std::floor(dashes[0]) && dashes[1] == std::floor(dashes[1]);
    const bool fillable = to_device.type() <= QTransform::TxTranslate &&
                          !painter->testRenderHint(QPainter::Antialiasing) && pen.widthF() == 1.0 &&
                          pen.brush().style() == Qt::SolidPattern &&
                          (pen.style() == Qt::SolidLine || (pen.style() == Qt::CustomDashLine && whole_dashes));
    if (!fillable) {
        QVector<QLineF> lines;
        lines.reserve(xs.size());
        for (const double x : xs) {
            lines.append(QLineF(x, top, x, bottom));
        }
        painter->save();
        painter->setPen(pen);
        painter->drawLines(lines);
        painter->restore();
        return;
    }
    // An aliased one-pixel line covers the device column and rows its coordinates floor to; a
    // dashed one starting above the device is cut at row -1 first, which restarts its pattern.
    const double dx = to_device.dx();
    const double dy = to_device.dy();
    const double first_row = std::floor(top + dy);
    const double last_row = std::floor(bottom + dy);
    if (last_row < first_row) {
        return;
    }
    const QBrush brush = pen.brush();
    if (dashes.isEmpty()) {
        for (const double x : xs) {
            painter->fillRect(QRectF(std::floor(x + dx) - dx, first_row - dy, 1, last_row - first_row + 1), brush);
        }
        return;
    }
    const double on = dashes[0];
    const double period = dashes[0] + dashes[1];
    const double device_bottom = painter->device() != nullptr ? painter->device()->height() : last_row;
    const double dash_from = std::max(first_row, -1.0);
    const double dash_to = std::min(last_row, device_bottom);
    for (const double x : xs) {
        const double left = std::floor(x + dx) - dx;
        for (double row = dash_from; row <= dash_to; row += period) {
            painter->fillRect(QRectF(left, row - dy, 1, std::min(on, last_row - row + 1)), brush);
        }
    }
}

}  // namespace zerlin
