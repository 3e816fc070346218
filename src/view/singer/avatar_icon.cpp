/*
 * Paints a round avatar from a cached, already clipped pixmap and draws the ring over its edge.
 * The cache is rebuilt when one of its four keys differs; without a pixmap only the ring appears.
 */
#include "view/singer/avatar_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace zerlin {

void AvatarIcon::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF ring = QRectF(rect()).adjusted(margin_, margin_, -margin_, -margin_);
    const QPixmap image = pixmap();
    if (!image.isNull()) {
        const qreal ratio = painter.device()->devicePixelRatioF();
        if (clipped_key_ != image.cacheKey() || clipped_size_ != size() || clipped_margin_ != margin_ ||
            clipped_ratio_ != ratio) {
            QPixmap clipped(size() * ratio);
            // Set before the painter opens, so that ring means the same logical coordinates here
            // as on the widget; a 40 x 40 label at ratio 2 gets 80 x 80 pixels.
            clipped.setDevicePixelRatio(ratio);
            clipped.fill(Qt::transparent);
            QPainter clip_painter(&clipped);
            clip_painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            QPainterPath clip;
            clip.addEllipse(ring);
            clip_painter.setClipPath(clip);
            clip_painter.drawPixmap(ring, image, QRectF(image.rect()));
            clip_painter.end();
            clipped_ = clipped;
            clipped_key_ = image.cacheKey();
            clipped_size_ = size();
            clipped_margin_ = margin_;
            clipped_ratio_ = ratio;
        }
        painter.drawPixmap(QPointF(0, 0), clipped_);
    }
    painter.setPen(QPen(border_color_));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
}

}  // namespace zerlin
