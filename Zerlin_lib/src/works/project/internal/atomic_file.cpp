#include "works/project/internal/atomic_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <cerrno>
#include <mutex>
#include <set>

#include "zerlin_model.pb.h"

namespace zerlin {

namespace {

QByteArray NativePath(const QString& path) { return QFile::encodeName(path); }

// Hands serialised bytes to the writer in the chunks the protobuf stream fills.
class WriterOutput final : public google::protobuf::io::CopyingOutputStream {
public:
    explicit WriterOutput(AtomicFileWriter& writer) : writer_(writer) {}
    bool Write(const void* buffer, int size) override {
        return writer_.Write(buffer, static_cast<size_t>(size));
    }

private:
    AtomicFileWriter& writer_;
};

// Set when the library is loaded, at process start: a temporary file older than this cannot
// belong to a save of this process.
const QDateTime kProcessStart = QDateTime::currentDateTimeUtc();

// The temporary name Open makes for a project file: ".", the file's name, ".", the random
// number in base 36, ".tmp".
bool IsOurTemporaryName(const QString& name) {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("\\..+\\.zrlp3\\.[0-9a-z]{1,7}\\.tmp")));
    return pattern.match(name).hasMatch();
}

// A save cut short by a killed process leaves its temporary file behind; the first save into a
// folder removes those, and only those: our names, regular files, last written before this
// process started (a younger one may be another save of ours under way).
void RemoveStaleTemporaries(const QString& folder, const FileCalls& calls) {
    static std::mutex mutex;
    static std::set<QString> swept;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!swept.insert(folder).second) {
            return;
        }
    }
    const QFileInfoList entries =
        QDir(folder).entryInfoList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (!IsOurTemporaryName(entry.fileName()) || entry.isSymLink() || !entry.isFile() ||
            entry.lastModified() >= kProcessStart) {
            continue;
        }
        calls.unlink(NativePath(entry.absoluteFilePath()).constData());
    }
}

}  // namespace

const FileCalls& SystemFileCalls() {
    static const FileCalls calls{
        [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
        [](int fd, const void* data, size_t size) { return ::write(fd, data, size); },
        [](int fd) { return ::fsync(fd); },
        [](int fd) { return ::close(fd); },
        [](const char* from, const char* to) { return ::rename(from, to); },
        [](const char* path) { return ::unlink(path); },
    };
    return calls;
}

AtomicFileWriter::AtomicFileWriter(const QString& path, const FileCalls& calls) : calls_(calls), target_(path) {
    // Saving through a link replaces the file it points to, not the link.
    const QFileInfo info(path);
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty()) {
        target_ = info.canonicalFilePath();
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    if (!committed_) {
        Discard();
    }
}

bool AtomicFileWriter::Open() {
    mode_t mode = 0666;  // narrowed by the umask, as for any new file
    struct stat old {};
    const bool replaces = ::stat(NativePath(target_).constData(), &old) == 0;
    if (replaces) {
        mode = old.st_mode & 07777;
        // The rename would replace it all the same; a user who protected a file meant to keep it.
        // (A read-only file system is the folder's matter, found when the new file is made.)
        if ((mode & S_IWUSR) == 0 || (::access(NativePath(target_).constData(), W_OK) != 0 && errno == EACCES)) {
            errno = EACCES;
            Fail("the file is write-protected");
            failure_ = SaveFailure::kProtectedFile;
            return false;
        }
    }
    const QFileInfo info(target_);
    RemoveStaleTemporaries(info.absolutePath(), calls_);
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        temp_ = info.absolutePath() + QLatin1String("/.") + info.fileName() + QLatin1Char('.') +
                QString::number(QRandomGenerator::global()->generate(), 36) + QLatin1String(".tmp");
        fd_ = calls_.open(NativePath(temp_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd_ < 0) {
        temp_.clear();
        return Fail("create");
    }
    // The umask may have narrowed the old file's permissions; the saved file keeps them.
    if (replaces) {
        ::fchmod(fd_, mode);
    }
    return true;
}

bool AtomicFileWriter::Write(const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0 && fd_ >= 0) {
        const ssize_t written = calls_.write(fd_, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return Fail("write");
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return fd_ >= 0;
}

bool AtomicFileWriter::Commit() {
    if (fd_ < 0) {
        return false;
    }
    // Data that did not reach the disk is a failed save: the old file must stay.
    if (calls_.fsync(fd_) != 0) {
        return Fail("fsync");
    }
    const int fd = fd_;
    fd_ = -1;
    if (calls_.close(fd) != 0) {
        return Fail("close");
    }
    if (calls_.rename(NativePath(temp_).constData(), NativePath(target_).constData()) != 0) {
        return Fail("rename");
    }
    committed_ = true;
    // Makes the rename itself durable. The new file is already in place, so a failure here is
    // only worth a note in the log.
    const int dir = calls_.open(NativePath(QFileInfo(target_).absolutePath()).constData(), O_RDONLY | O_CLOEXEC, 0);
    if (dir >= 0) {
        if (calls_.fsync(dir) != 0) {
            error_ = QStringLiteral("fsync of the folder: ") + qt_error_string(errno);
        }
        calls_.close(dir);
    }
    return true;
}

bool AtomicFileWriter::Fail(const char* step) {
    const int code = errno;
    switch (code) {
        case ENOSPC:
        case EDQUOT: failure_ = SaveFailure::kDiskFull; break;
        case EACCES:
        case EPERM:
        case EROFS: failure_ = SaveFailure::kReadOnlyFolder; break;
        default: failure_ = SaveFailure::kOther; break;
    }
    error_ = QLatin1String(step) + QLatin1String(": ") + qt_error_string(code);
    Discard();
    return false;
}

void AtomicFileWriter::Discard() {
    if (fd_ >= 0) {
        calls_.close(fd_);
        fd_ = -1;
    }
    if (!temp_.isEmpty()) {
        calls_.unlink(NativePath(temp_).constData());
        temp_.clear();
    }
}

bool WriteModelFile(const proto::AppModel& model, const QString& path, const FileCalls& calls, QString* error,
                    SaveFailure* failure) {
    AtomicFileWriter writer(path, calls);
    bool saved = writer.Open();
    if (saved) {
        // Streamed rather than built in memory first: a large work is tens of megabytes.
        WriterOutput output(writer);
        google::protobuf::io::CopyingOutputStreamAdaptor stream(&output, 1 << 16);
        saved = model.SerializeToZeroCopyStream(&stream);
        saved = stream.Flush() && saved;
    }
    saved = saved && writer.Commit();
    if (error != nullptr) {
        *error = writer.error();
    }
    if (failure != nullptr) {
        *failure = saved ? SaveFailure::kNone
                         : writer.failure() == SaveFailure::kNone ? SaveFailure::kOther : writer.failure();
    }
    return saved;
}

}  // namespace zerlin
