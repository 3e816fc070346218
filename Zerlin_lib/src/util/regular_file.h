#pragma once
// Reading a file whose path came from outside (a file the user opens, drops or hands over). Such
// a path may name a device, a FIFO or a link to one: reading those never ends or blocks, and
// their size is 0, so a size check before a read bounds nothing. Only regular files are read, and
// never more than the caller's bound.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <utility>

namespace zerlin {

enum class FileReadStatus {
    kOk,
    kNotFound,
    kNotRegular,  // a device, a FIFO, a socket or a folder (also behind a link)
    kOpenFailed,
    kTooLarge,
    kReadFailed,
};

/// An open descriptor of a regular file, closed with the object. Any thread.
class RegularFile {
public:
    /// Opens `path` for reading when it names a regular file. Nothing else is even opened, since
    /// opening some devices acts on them; a FIFO swapped in between is opened without waiting for
    /// a writer and then refused.
    static RegularFile Open(const QString& path);

    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    FileReadStatus status() const { return status_; }
    bool ok() const { return status_ == FileReadStatus::kOk; }
    int fd() const { return fd_; }
    /// The size when it was opened.
    qint64 size() const { return size_; }
    /// Hands the descriptor over to the caller, who closes it.
    int Release() { return std::exchange(fd_, -1); }
    /// Whether the file has been written to since it was opened (its size or times moved).
    bool ChangedSinceOpened() const;

    /// Reads from the current position to the end; kTooLarge (and no bytes) when the file holds
    /// more than `max_bytes`, which is found by reading at most one byte past it.
    FileReadStatus ReadAll(qint64 max_bytes, QByteArray* bytes);

private:
    RegularFile(int fd, FileReadStatus status, qint64 size, qint64 modified_ns = 0, qint64 changed_ns = 0)
        : fd_(fd), status_(status), size_(size), modified_ns_(modified_ns), changed_ns_(changed_ns) {}

    int fd_ = -1;
    FileReadStatus status_ = FileReadStatus::kOpenFailed;
    qint64 size_ = 0;
    qint64 modified_ns_ = 0;
    qint64 changed_ns_ = 0;
};

/// Reads a whole regular file of at most `max_bytes`; `bytes` is empty unless the status is kOk.
FileReadStatus ReadRegularFile(const QString& path, qint64 max_bytes, QByteArray* bytes);

}  // namespace zerlin
