#pragma once
// Pictures that come from the servers (avatars) shown small: such a file may be of any size, and
// decoding a 5,600 × 5,600 PNG whole on the GUI thread cost it most of a second and 120 MB. They
// are decoded off the GUI thread, at the size they are shown, and only up to a pixel count.
#include <QImage>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <functional>

class QObject;

namespace zerlin {

/// Most pixels a picture may hold to be decoded at all (a 4096 × 4096 one).
inline constexpr qint64 kMaxImagePixels = qint64{4096} * 4096;
/// Largest picture file read.
inline constexpr qint64 kMaxImageFileBytes = 32 * 1024 * 1024;

/// Reads the picture at `path` (a regular file) and decodes it scaled to `size` as `mode` says;
/// a null image when there is nothing to show: no such file, not a picture, or one larger than
/// the bounds above. Any thread; blocks while it reads and decodes.
QImage DecodeScaledImage(const QString& path, const QSize& size, Qt::AspectRatioMode mode);

/// DecodeScaledImage on the worker pool; `done` gets the image on the GUI thread, and not at all
/// when `context` (a GUI thread object) is gone by then. Returns at once; GUI thread.
void LoadScaledImage(const QString& path, const QSize& size, Qt::AspectRatioMode mode, QObject* context,
                     std::function<void(const QImage&)> done);

}  // namespace zerlin
