/*
 * Loads icon pictures through Qt's global pixmap cache, so repeated requests for the same path and
 * size skip decoding.
 */
#include "view/track/image_utils.h"

#include <QImageReader>
#include <QPixmapCache>

#include "common/log_line.h"

namespace zerlin::ImageUtils {

QPixmap GetIconPixmap(const QString& path, int width, int height) {
    // The size is part of the key, so each scaling has its own entry: "a.png" at 32 by 24 becomes
    // "a.png32_24".
    const QString key = path + QString::number(width) + QLatin1Char('_') + QString::number(height);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) {
        return pixmap;
    }
    QImageReader reader(path);
    if (width > 0 && height > 0) {
        reader.setScaledSize(QSize(width, height));
    }
    pixmap = QPixmap::fromImageReader(&reader);
    if (pixmap.isNull()) {
        ZL_LOG_WARNING("LOG_CAT_IMG") << "Error loading icon pixmap " << path << ": " << reader.errorString();
        return QPixmap(1, 1);
    }
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

}  // namespace zerlin::ImageUtils
