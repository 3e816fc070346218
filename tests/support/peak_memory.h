#pragma once
// Peak memory of one call, from the kernel's high-water mark of this process or of another one.
#include <fstream>
#include <functional>
#include <string>

namespace zerlin::test {

/// A field of /proc/<process>/status in kB ("self": this process); -1 when it cannot be read.
inline long StatusKb(const char* field, const std::string& process = "self") {
    std::ifstream status("/proc/" + process + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(std::string(field).size()));
        }
    }
    return -1;
}

/// How far the resident size of the process rose above its level at the start of the call, in MB;
/// -1 when the kernel cannot reset the mark.
inline long PeakGrowthMb(const std::function<void()>& call, const std::string& process = "self") {
    {
        std::ofstream clear("/proc/" + process + "/clear_refs");
        clear << "5";  // resets the peak to the current resident size
        if (!clear.good()) {
            return -1;
        }
    }
    const long before = StatusKb("VmRSS:", process);
    call();
    return (StatusKb("VmHWM:", process) - before) / 1024;
}

}  // namespace zerlin::test
