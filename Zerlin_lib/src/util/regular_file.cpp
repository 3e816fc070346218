/*
 * Opens a path only when it names a regular file, and reads it under a byte limit. Open() records
 * the status, size and times of the opened descriptor; ReadAll() checks that status first and
 * ChangedSinceOpened() compares against the recorded values. The object owns its descriptor, and
 * −1 marks one that failed to open, was moved from or was released.
 */
#include "util/regular_file.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace zerlin {

namespace {

// Widening to 64 bits comes before the multiplication, so it cannot overflow a 32-bit time type; 2
// s and 5 ns give 2000000005.
qint64 NanoSeconds(const timespec& time) { return qint64{time.tv_sec} * 1000000000 + time.tv_nsec; }

}  // namespace

RegularFile RegularFile::Open(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat before {};
    // stat() follows links, so a link is judged by its target. An empty path skips the call and
    // leaves errno stale, which is why the status below tests for it again.
    if (path.isEmpty() || ::stat(native.constData(), &before) != 0) {
        return RegularFile(-1, errno == ENOENT || errno == ENOTDIR || path.isEmpty() ? FileReadStatus::kNotFound
                                                                                     : FileReadStatus::kOpenFailed,
                           0);
    }
    if (!S_ISREG(before.st_mode)) {
        return RegularFile(-1, FileReadStatus::kNotRegular, 0);
    }
    // O_NONBLOCK keeps the open from waiting on a FIFO, O_NOCTTY keeps a terminal from becoming
    // the controlling one, and O_CLOEXEC keeps the descriptor out of executed programs.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return RegularFile(-1, errno == ENOENT ? FileReadStatus::kNotFound : FileReadStatus::kOpenFailed, 0);
    }
    // The name may have been pointed elsewhere between the check and the open.
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return RegularFile(-1, FileReadStatus::kNotRegular, 0);
    }
    return RegularFile(fd, FileReadStatus::kOk, static_cast<qint64>(opened.st_size), NanoSeconds(opened.st_mtim),
                       NanoSeconds(opened.st_ctim));
}

bool RegularFile::ChangedSinceOpened() const {
    struct stat now {};
    // Without a descriptor, or when fstat() fails, the answer is "changed". The change time also
    // catches a rewrite of equal size whose modification time was set back.
    return fd_ < 0 || ::fstat(fd_, &now) != 0 || static_cast<qint64>(now.st_size) != size_ ||
           NanoSeconds(now.st_mtim) != modified_ns_ || NanoSeconds(now.st_ctim) != changed_ns_;
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      status_(other.status_),
      size_(other.size_),
      modified_ns_(other.modified_ns_),
      changed_ns_(other.changed_ns_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    // Self-assignment would otherwise close the descriptor that is about to be kept.
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        status_ = other.status_;
        size_ = other.size_;
        modified_ns_ = other.modified_ns_;
        changed_ns_ = other.changed_ns_;
    }
    return *this;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

FileReadStatus RegularFile::ReadAll(qint64 max_bytes, QByteArray* bytes) {
    bytes->clear();
    if (!ok()) {
        return status_;
    }
    if (size_ > max_bytes) {
        return FileReadStatus::kTooLarge;
    }
    // The size is only a hint: the file may grow while it is read.
    QByteArray content;
    // The spare byte lets an unchanged file reach its end without growing the buffer: 10 bytes
    // fill 10 of 11, and the next read returns 0.
    content.resize(static_cast<qsizetype>(size_ + 1));
    qint64 got = 0;
    for (;;) {
        if (got == content.size()) {
            if (got > max_bytes) {
                return FileReadStatus::kTooLarge;
            }
            // Growth stops at one byte past the limit, enough to prove the file too large. Here
            // got is at most max_bytes, so the buffer does gain room; a zero-length read would
            // look like the end of the file.
            content.resize(static_cast<qsizetype>(std::min<qint64>(max_bytes + 1, got * 2 + 4096)));
        }
        const ssize_t n = ::read(fd_, content.data() + got, static_cast<size_t>(content.size() - got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return FileReadStatus::kReadFailed;
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    if (got > max_bytes) {
        return FileReadStatus::kTooLarge;
    }
    content.truncate(static_cast<qsizetype>(got));
    *bytes = std::move(content);
    return FileReadStatus::kOk;
}

FileReadStatus ReadRegularFile(const QString& path, qint64 max_bytes, QByteArray* bytes) {
    bytes->clear();
    RegularFile file = RegularFile::Open(path);
    return file.ReadAll(max_bytes, bytes);
}

}  // namespace zerlin
