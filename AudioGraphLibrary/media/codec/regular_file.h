#pragma once
// Opening an audio file whose path came from outside (an import, a project's clip, a preview).
// Such a path may name a FIFO, a device or a folder, or a link to one: opening a FIFO waits for a
// writer for good, reading a device never ends and opening some acts on them. Only regular files
// are opened.
#include <string>

namespace media {

/// Why a path was not opened.
enum class FileRefusal { none, missing, notRegular, openFailed };

/// Opens `path` read-only when it names a regular file (after links) and returns the descriptor,
/// which the caller closes; -1 otherwise, with the reason in `why` (may be null). Nothing else is
/// even opened; a FIFO swapped in between the check and the open is opened without waiting and
/// then refused. Any thread.
int openRegularFile(const std::string& path, FileRefusal* why);

}  // namespace media
