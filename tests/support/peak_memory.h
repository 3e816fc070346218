#pragma once
// Peak memory of one call, from the kernel's high-water mark of this process.
#include <fstream>
#include <functional>
#include <string>

namespace zerlin::test {

inline long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(std::string(field).size()));
        }
    }
    return -1;
}

/// How far the resident size rose above its level at the start of the call, in MB; -1 when the
/// kernel cannot reset the mark.
inline long PeakGrowthMb(const std::function<void()>& call) {
    {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";  // resets the peak to the current resident size
        if (!clear.good()) {
            return -1;
        }
    }
    const long before = StatusKb("VmRSS:");
    call();
    return (StatusKb("VmHWM:") - before) / 1024;
}

}  // namespace zerlin::test
