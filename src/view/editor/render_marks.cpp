#include "view/editor/render_marks.h"

#include <QPainter>
#include <QRect>
#include <QVector>

#include <algorithm>
#include <cmath>

#include "audio/voice_outlines.h"
#include "view/editor/internal/outline_runs.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

// Sung peaks seldom pass this; louder ones fill the band.
constexpr double kFullScalePeak = 0.6;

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
    AppendOutlineRuns(up, left, mid, -1, &pieces);
    AppendOutlineRuns(down, left, mid, 1, &pieces);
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
