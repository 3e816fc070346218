/*
 * Opens a path for reading only if it is a regular file, checking by name before the open and by
 * descriptor after it. The first check keeps devices and FIFOs from being opened at all; the
 * second covers the file actually obtained.
 */
#include "media/codec/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace media {

int openRegularFile(const std::string& path, FileRefusal* why) {
    FileRefusal refusal = FileRefusal::none;
    int fd = -1;
    struct stat before {};
    if (path.empty() || ::stat(path.c_str(), &before) != 0) {
        // The empty test comes first because stat has not run then and errno would be stale.
        refusal = path.empty() || errno == ENOENT || errno == ENOTDIR ? FileRefusal::missing : FileRefusal::openFailed;
    } else if (!S_ISREG(before.st_mode)) {
        refusal = FileRefusal::notRegular;
    } else if ((fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) < 0) {
        refusal = errno == ENOENT ? FileRefusal::missing : FileRefusal::openFailed;
    } else {
        // The name may have been pointed elsewhere between the check and the open.
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            fd = -1;
            refusal = FileRefusal::notRegular;
        }
    }
    if (why != nullptr) {
        *why = refusal;
    }
    return fd;
}

}  // namespace media
