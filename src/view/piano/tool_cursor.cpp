/*
 * Paints an SVG into 48 x 48 pixels at ratio 2 and sets the ratio afterwards, which makes them 24
 * logical pixels.
 */
#include "view/piano/tool_cursor.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace zerlin {

QCursor ToolCursor(const QString& path, qreal ratio) {
    QPixmap pixmap(QSize(24, 24) * ratio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(ratio);
    return QCursor(pixmap, 6, 20);
}

}  // namespace zerlin
