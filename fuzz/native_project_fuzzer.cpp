// Native project files: the bytes go through the loader's own entry point (size check, scans,
// split curve lines, parse, conversion) from a file in memory, as a file on disk would.
#include <sys/mman.h>
#include <unistd.h>

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "works/project/project_file_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = [] {
        const int created = ::memfd_create("native_project", MFD_CLOEXEC);
        if (created < 0) {
            std::abort();
        }
        return created;
    }();
    static const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    zerlin::WorksParseError error(-1);
    // A path with no folder of audio clips: audio tracks are looked up and dropped.
    zerlin::fuzz::ExerciseWork(zerlin::ProjectFileManager().OpenProject(path, &error));
    return 0;
}
