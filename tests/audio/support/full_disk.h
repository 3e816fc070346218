#pragma once
// A disk that fills up under a file already open for writing.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace audio::test {

/// Every descriptor this process holds on `path`, or on a file written beside it to replace it
/// ("tmp_XXXXXX_" and its name, as often as it is staged), now writes to /dev/full: from here on each write to the file
/// fails with "no space left", as on a full disk. The file itself stays with what reached it so
/// far. Returns how many descriptors were redirected.
inline int FillDiskUnder(const std::string& path) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::canonical(std::filesystem::absolute(path).parent_path(), error);
    if (error) {
        return 0;
    }
    const std::string name = std::filesystem::path(path).filename().string();
    const auto written = [&](const std::filesystem::path& file) {
        std::string other = file.filename().string();
        while (other != name && other.size() >= name.size() + 11 && other.rfind("tmp_", 0) == 0 && other[10] == '_') {
            other.erase(0, 11);
        }
        return file.parent_path() == folder && other == name;
    };
    std::vector<int> holders;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code linkError;
        const std::filesystem::path file = std::filesystem::read_symlink(entry.path(), linkError);
        if (!linkError && written(file)) {
            holders.push_back(std::atoi(entry.path().filename().c_str()));
        }
    }
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0) {
        return 0;
    }
    int redirected = 0;
    for (const int fd : holders) {
        if (fd != full && ::dup2(full, fd) >= 0) {
            ++redirected;
        }
    }
    ::close(full);
    return redirected;
}

}  // namespace audio::test
