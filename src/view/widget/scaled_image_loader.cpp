/*
 * Reads an image file into memory and decodes it straight to a small size, on the calling thread
 * or on a pool thread that posts the result back. Both routes share one decode, so the same limits
 * hold. A failed decode still reaches the callback, as a null image.
 */
#include "view/widget/scaled_image_loader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QMetaObject>
#include <QPointer>

#include "util/regular_file.h"
#include "util/worker_pool.h"

namespace zerlin {

QImage DecodeScaledImage(const QString& path, const QSize& size, Qt::AspectRatioMode mode) {
    if (size.isEmpty()) {
        return {};
    }
    QByteArray bytes;
    if (ReadRegularFile(path, kMaxImageFileBytes, &bytes) != FileReadStatus::kOk) {
        return {};
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The header says how large the picture is before anything is decoded.
    const QSize source = reader.size();
    // Widened before multiplying, as 65536 x 65536 overflows an int. A header that cannot be read
    // gives an invalid size, which counts as empty.
    if (source.isEmpty() || qint64{source.width()} * source.height() > kMaxImagePixels) {
        return {};
    }
    reader.setScaledSize(source.scaled(size, mode));
    return reader.read();
}

void LoadScaledImage(const QString& path, const QSize& size, Qt::AspectRatioMode mode, QObject* context,
                     std::function<void(const QImage&)> done) {
    // Read only on the GUI thread: the pool thread carries it along without looking.
    QPointer<QObject> target(context);
    WorkerPool()->start([path, size, mode, target = std::move(target), done = std::move(done)]() mutable {
        QImage image = DecodeScaledImage(path, size, mode);
        QObject* const application = QCoreApplication::instance();
        if (application == nullptr) {
            return;
        }
        QMetaObject::invokeMethod(
            application,
            [target = std::move(target), done = std::move(done), image = std::move(image)] {
                // Checked on the thread that owns the context, so it cannot vanish between the
                // check and the call.
                if (target) {
                    done(image);
                }
            },
            Qt::QueuedConnection);
    });
}

}  // namespace zerlin
