#pragma once
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace zerlin {

/// The picture `name` drawn at `size` logical pixels for a screen of device pixel ratio `ratio`,
/// so it stays sharp on dense screens. GUI thread only.
inline QPixmap RenderedIcon(const QString& name, QSize size, qreal ratio) {
    QPixmap pixmap = QIcon(name).pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

}  // namespace zerlin
