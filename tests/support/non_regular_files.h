#pragma once
// Paths that name no regular file, as an import, a project or a download may hand the editor: a
// FIFO (opening it for reading waits for a writer for good), a link to one, a device that never
// ends, a folder. A watcher lets go any reader that opens the FIFO, so code that would hang on it
// fails its test instead of holding it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

namespace zerlin::testing {

enum class NonRegularKind { kFifo, kLinkToFifo, kDevZero, kFolder };

struct NonRegularCase {
    const char* name;
    NonRegularKind kind;
};

inline constexpr NonRegularCase kNonRegularCases[] = {
    {"Fifo", NonRegularKind::kFifo},
    {"LinkToAFifo", NonRegularKind::kLinkToFifo},
    {"DevZero", NonRegularKind::kDevZero},
    {"Folder", NonRegularKind::kFolder},
};

/// The FIFO a path of this kind leads to (the link's target sits beside it); empty for the others.
inline QString FifoBehind(NonRegularKind kind, const QString& path) {
    switch (kind) {
        case NonRegularKind::kFifo: return path;
        case NonRegularKind::kLinkToFifo: return path + QStringLiteral(".fifo");
        default: return {};
    }
}

/// Makes `path` (removed first when it is a file) a thing of this kind; /dev/zero is reached
/// through a link. False when it could not be made.
inline bool MakeNonRegular(NonRegularKind kind, const QString& path) {
    QFile::remove(path);
    const QByteArray native = QFile::encodeName(path);
    switch (kind) {
        case NonRegularKind::kFifo:
            return ::mkfifo(native.constData(), 0600) == 0;
        case NonRegularKind::kLinkToFifo: {
            const QByteArray target = QFile::encodeName(FifoBehind(kind, path));
            return ::mkfifo(target.constData(), 0600) == 0 && ::symlink(target.constData(), native.constData()) == 0;
        }
        case NonRegularKind::kDevZero:
            return ::symlink("/dev/zero", native.constData()) == 0;
        case NonRegularKind::kFolder:
            return QDir().mkpath(path);
    }
    return false;
}

/// A path of this kind named `name` in `folder` (made there), or /dev/zero itself; empty when it
/// could not be made.
inline QString NonRegularPathIn(NonRegularKind kind, const QString& folder, const QString& name) {
    if (kind == NonRegularKind::kDevZero) {
        return QStringLiteral("/dev/zero");
    }
    const QString path = QDir(folder).filePath(name);
    return MakeNonRegular(kind, path) ? path : QString();
}

/// For as long as it lives, watches a FIFO for a reader: one that opened it (and waits for a
/// writer) is seen, then let go at once with an empty stream. An empty path watches nothing.
class FifoReaderWatch {
public:
    explicit FifoReaderWatch(const QString& fifo) {
        if (fifo.isEmpty()) {
            return;
        }
        watcher_ = std::thread([this, native = QFile::encodeName(fifo)] {
            while (!stop_.load()) {
                // Opening for writing without waiting succeeds only while some reader has it open.
                const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    seen_ = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~FifoReaderWatch() {
        stop_ = true;
        if (watcher_.joinable()) {
            watcher_.join();
        }
    }
    FifoReaderWatch(const FifoReaderWatch&) = delete;
    FifoReaderWatch& operator=(const FifoReaderWatch&) = delete;

    bool ReaderSeen() const { return seen_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> seen_{false};
    std::thread watcher_;
};

}  // namespace zerlin::testing
