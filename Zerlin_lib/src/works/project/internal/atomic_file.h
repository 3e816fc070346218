#pragma once
// Saving a file so that it either holds all the new bytes on disk or is left as it was: the
// bytes go to a temporary file beside it, which is flushed to disk, closed and then renamed
// over the old one. Every step's error is checked, unlike QSaveFile, which ignores the flush
// and close results.
#include <QString>

#include <sys/types.h>

#include <cstddef>

#include "works/project/save_failure.h"

namespace zerlin {

namespace proto {
class AppModel;
}

/// The system calls a save makes; tests swap in ones that fail.
struct FileCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*write)(int fd, const void* data, size_t size);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
};

/// The real calls.
const FileCalls& SystemFileCalls();

/// One save of one file. Not shared between threads; different files may be saved at once.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const QString& path, const FileCalls& calls = SystemFileCalls());
    /// Removes the temporary file unless Commit succeeded.
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    /// Creates the temporary file next to the target (the target's permissions when it exists).
    /// A target that is write-protected is refused: a save must not silently replace it.
    bool Open();
    /// All of `size` bytes, or false.
    bool Write(const void* data, size_t size);
    /// Flushes to disk, closes and renames over the target; false when any step failed, and the
    /// target is then untouched.
    bool Commit();

    /// What failed last, for the log.
    const QString& error() const { return error_; }
    /// What failed last, for the user.
    SaveFailure failure() const { return failure_; }

private:
    bool Fail(const char* step);
    void Discard();

    const FileCalls& calls_;
    QString target_;
    QString temp_;
    int fd_ = -1;
    bool committed_ = false;
    QString error_;
    SaveFailure failure_ = SaveFailure::kNone;
};

/// Serialises the model straight into an atomic save of `path`; `failure` (may be null) says why
/// it failed.
bool WriteModelFile(const proto::AppModel& model, const QString& path, const FileCalls& calls, QString* error,
                    SaveFailure* failure = nullptr);

}  // namespace zerlin
