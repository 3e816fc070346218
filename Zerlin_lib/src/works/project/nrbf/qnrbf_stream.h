#pragma once
// Reader of legacy project streams (.NET Remoting Binary Format), our own stand-in for the
// library the old format was read with.
#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QString>

namespace QNrbf {
class ZLAppModel;
}

/// A QDataStream over a legacy project's bytes. Each extraction either succeeds or sets the
/// stream's status (ReadPastEnd for a stream that ends too early, ReadCorruptData for one that
/// does not hold what is expected); after a failure every later extraction does nothing.
/// The status is the only failure signal. Owned by its caller; one thread at a time.
class QNrbfStream : public QDataStream {
public:
    /// `data` must outlive the stream.
    QNrbfStream(QByteArray* data, QIODevice::OpenMode mode);

    /// One length-prefixed UTF-8 string (7-bit encoded byte count, as .NET writes strings).
    /// Empty on failure.
    QNrbfStream& operator>>(QString& text);
    /// One whole serialised object graph holding a legacy project model. The model is
    /// replaced only on success.
    QNrbfStream& operator>>(QNrbf::ZLAppModel& model);

private:
    /// Runs `read` over the bytes from the device's position on; moves the position past what
    /// it consumed, or sets the status from its failure.
    template <typename Read> void ReadAt(Read read);

    QByteArray* data_;
};
