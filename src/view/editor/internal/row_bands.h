#pragma once
#include <QRectF>

#include <functional>

class QPainter;

namespace zerlin {

// The raster engine hands a fill of 96 spans or more to the global thread pool and waits for it on
// the GUI thread; on a busy machine that pool's threads wait for a core and the GUI thread with
// them. A clip of several rectangles per row multiplies the spans of a row, hence the margin.
inline constexpr int kRowsPerBand = 16;

/// Cuts `rect` into bands of at most kRowsPerBand device rows, cut on whole rows, and hands each to
/// `draw` in the painter's logical coordinates; rows outside the painter's clip are left out. Filled
/// one by one, the bands cover every pixel as the whole rectangle does, and once, so a translucent
/// brush blends the same, while each fill stays on the calling thread (aliased, a side exactly
/// halfway between two columns may round the other way in one band). Under a rotation or shear
/// `draw` gets the rectangle whole.
void ForEachRowBand(const QPainter& painter, const QRectF& rect, const std::function<void(const QRectF&)>& draw);

/// ForEachRowBand with QPainter::drawRect: for tall rectangles without a pen.
void DrawRectInRowBands(QPainter* painter, const QRectF& rect);

}  // namespace zerlin
