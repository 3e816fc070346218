#include "view/editor/render_marks.h"

#include <QPainter>
#include <QRect>
#include <QVector>

#include <algorithm>
#include <cmath>

#include "audio/voice_outlines.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

// Sung peaks seldom pass this; louder ones fill the band.
constexpr double kFullScalePeak = 0.6;
// Fewer rows than the raster engine hands to the global thread pool in one fill (96): the GUI
// thread would wait for that pool there, and on a busy pool or machine that wait is a stall.
constexpr int kRowsPerFill = 64;

/// Cuts the area under `extents` (rows per column from row `base`, going `direction` = -1 up or
/// 1 down; the last entry 0) into rectangles, each a run of columns over a span of rows, with
/// column 0 at `left`. Every pixel is covered once.
void AppendRuns(const QVector<int>& extents, int left, int base, int direction, QVector<QRect>* rects) {
    struct Run {
        int start;
        int extent;
    };
    QVector<Run> open;
    const auto append = [&](int from, int to, int low, int high) {
        for (int level = low; level < high; level += kRowsPerFill) {
            const int rows = std::min(kRowsPerFill, high - level);
            const int top = direction > 0 ? base + level : base - level - rows;
            rects->append(QRect(left + from, top, to - from, rows));
        }
    };
    for (int i = 0; i < extents.size(); ++i) {
        int start = i;
        while (!open.isEmpty() && open.last().extent > extents[i]) {
            const Run run = open.takeLast();
            const int below = std::max(extents[i], open.isEmpty() ? 0 : open.last().extent);
            append(run.start, i, below, run.extent);
            start = run.start;
        }
        if (extents[i] > (open.isEmpty() ? 0 : open.last().extent)) {
            open.append({start, extents[i]});
        }
    }
}

}  // namespace

QColor RenderStateColor(RenderProgress::State state) {
    switch (state) {
        case RenderProgress::State::kReady: return {0x3D, 0xD6, 0x8C};
        case RenderProgress::State::kRendering: return {0xF5, 0xB6, 0x42};
        case RenderProgress::State::kWaiting: return {0x8A, 0x8F, 0x98};
        case RenderProgress::State::kFailed: return {0xEB, 0x57, 0x57};
        case RenderProgress::State::kNone: break;
    }
    return Qt::transparent;
}

QString RenderStateTip(RenderProgress::State state, const QString& reason) {
    const QString name = RenderProgress::StateName(state);
    if (state == RenderProgress::State::kFailed && !reason.isEmpty()) {
        return name + QStringLiteral("：") + reason;
    }
    return name;
}

void PaintVoiceOutline(QPainter* painter, const Work& work, const SingPattern& pattern,
                       const QList<VoiceOutline>& outlines, const VoiceOutlineGeometry& geometry, double from_x,
                       double to_x, const QColor& colour) {
    if (outlines.isEmpty() || geometry.pixels_per_tick <= 0.0 || to_x <= from_x) {
        return;
    }
    // Only the part of the pattern that has any fragment.
    double first = outlines.first().start_seconds;
    double last = outlines.first().end_seconds;
    for (const VoiceOutline& outline : outlines) {
        first = std::min(first, outline.start_seconds);
        last = std::max(last, outline.end_seconds);
    }
    const double origin = work.TickToSecond(pattern.real_pos());
    const auto x_of = [&](double seconds) {
        return geometry.origin_x + (work.SecondToTick(origin + seconds) - pattern.real_pos()) * geometry.pixels_per_tick;
    };
    const int left = static_cast<int>(std::floor(std::max(from_x, x_of(first))));
    const int right = static_cast<int>(std::ceil(std::min(to_x, x_of(last) + 1.0)));
    if (right <= left) {
        return;
    }
    const auto seconds_at = [&](int x) {
        const double tick = (x - geometry.origin_x) / geometry.pixels_per_tick + pattern.real_pos();
        return work.TickToSecond(static_cast<int>(std::floor(tick))) - origin;
    };
    // Each column covers whole pixel rows [top, bottom), split at the centre row into a part
    // reaching up and one reaching down. Each part is drawn as horizontal runs: the raster
    // engine fills a rectangle row by row, so one-pixel-wide columns would cost a call per pixel.
    const int mid = static_cast<int>(std::lround(geometry.centre_y));
    QVector<int> up(right - left + 1, 0);
    QVector<int> down(right - left + 1, 0);
    double from = seconds_at(left);
    for (int x = left; x < right; ++x) {
        const double to = std::max(seconds_at(x + 1), from + 1e-6);
        float peak = 0.0F;
        for (const VoiceOutline& outline : outlines) {
            peak = std::max(peak, outline.PeakOver(from, to));
        }
        const double height = geometry.half_height * std::min(1.0, peak / kFullScalePeak);
        up[x - left] = mid - static_cast<int>(std::lround(geometry.centre_y - height));
        down[x - left] = static_cast<int>(std::lround(geometry.centre_y + height)) - mid;
        from = to;
    }
    QVector<QRect> pieces;
    AppendRuns(up, left, mid, -1, &pieces);
    AppendRuns(down, left, mid, 1, &pieces);
    if (pieces.isEmpty()) {
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    painter->drawRects(pieces);
    painter->restore();
}

}  // namespace zerlin
