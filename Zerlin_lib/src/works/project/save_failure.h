#pragma once

namespace zerlin {

/// Why a save left the file as it was, so the user hears what to do about it.
enum class SaveFailure {
    kNone,
    kProtectedFile,   // the file is there and write-protected: it is never replaced
    kReadOnlyFolder,  // the folder takes no new file (no permission, read-only file system)
    kDiskFull,
    kBeyondLimits,    // the work holds more than a file may
    kOther,
};

}  // namespace zerlin
