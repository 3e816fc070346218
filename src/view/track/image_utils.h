#pragma once
#include <QPixmap>
#include <QString>

namespace zerlin::ImageUtils {

/// The picture at `path`, scaled on reading when both sizes are positive, cached in QPixmapCache
/// under the path and size. An unreadable picture logs a warning and comes back as a 1 x 1
/// pixmap, uncached, so a later call tries again. GUI thread only.
QPixmap GetIconPixmap(const QString& path, int width, int height);

}  // namespace zerlin::ImageUtils
