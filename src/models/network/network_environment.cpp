#include "models/network/network_environment.h"

#include <mutex>
#include <utility>

namespace zerlin {

namespace {

/// Stands in before the log centre installs its own.
class NoNetworkEnvironment final : public NetworkEnvironment {
public:
    void WriteLog(const QString& /*text*/) override {}
    QString TaskServiceAddress() const override { return {}; }
    QString DeviceId() const override { return {}; }
};

struct InstalledNetworkEnvironment {
    std::mutex mutex;
    std::function<NetworkEnvironment&()> source;
};

InstalledNetworkEnvironment& TheNetworkEnvironment() {
    // Built on first use, so an install during library load finds the mutex ready.
    static InstalledNetworkEnvironment installed;
    return installed;
}

}  // namespace

NetworkEnvironment& CurrentNetworkEnvironment() {
    InstalledNetworkEnvironment& installed = TheNetworkEnvironment();
    std::function<NetworkEnvironment&()> source;
    {
        // Copied under the lock but called after it: a source that itself reaches this mutex would
        // otherwise deadlock.
        std::lock_guard<std::mutex> lock(installed.mutex);
        source = installed.source;
    }
    if (source) {
        return source();
    }
    static NoNetworkEnvironment none;
    return none;
}

void InstallNetworkEnvironment(std::function<NetworkEnvironment&()> source) {
    InstalledNetworkEnvironment& installed = TheNetworkEnvironment();
    std::lock_guard<std::mutex> lock(installed.mutex);
    installed.source = std::move(source);
}

}  // namespace zerlin
