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
        QPainterPath clip;
        clip.addEllipse(ring);
        painter.save();
        painter.setClipPath(clip);
        painter.drawPixmap(ring, image, QRectF(image.rect()));
        painter.restore();
    }
    painter.setPen(QPen(border_color_));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
}

}  // namespace zerlin
