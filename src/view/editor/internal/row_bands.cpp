/*
 * Maps a rectangle to device pixels, trims it to the clip, and hands it on from top to bottom in
 * strips mapped back to logical coordinates.
 */
#include "view/editor/internal/row_bands.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zerlin {

void ForEachRowBand(const QPainter& painter, const QRectF& rect, const std::function<void(const QRectF&)>& draw) {
    const QTransform& device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale) {
        draw(rect);
        return;
    }
    QRectF rows = device.mapRect(rect);
    if (painter.hasClipping()) {
        // Widened to whole pixels: what it leaves out the clip would cut away anyway.
        rows &= QRectF(device.mapRect(painter.clipBoundingRect()).toAlignedRect());
    }
    if (rows.isEmpty()) {
        return;
    }
    // A scale of zero has no inverse, but it also makes the mapped rectangle empty, so it has
    // returned above.
    const QTransform back = device.inverted();
    double top = rows.top();
    // Only the first band may start within a row: from 3.5 the cuts fall at 19, 35 and so on.
    double cut = std::floor(top) + kRowsPerBand;
    while (top < rows.bottom()) {
        const double bottom = std::min(cut, rows.bottom());
        draw(back.mapRect(QRectF(rows.left(), top, rows.width(), bottom - top)));
        top = bottom;
        cut += kRowsPerBand;
    }
}

void DrawRectInRowBands(QPainter* painter, const QRectF& rect) {
    ForEachRowBand(*painter, rect, [painter](const QRectF& band) { painter->drawRect(band); });
}

}  // namespace zerlin
