#pragma once
#include <QString>

#include <functional>

namespace zerlin {

/// What the network provider uses of the centres above it: the client's log, the task service's
/// address a setting may name, and the device id the analytics give this machine. The log centre
/// implements it and installs it when the library loads; the network side never names a centre.
/// Any thread (each answer is as thread-safe as the centre behind it).
class NetworkEnvironment {
public:
    virtual ~NetworkEnvironment() = default;

    /// Appends a line to the client's own log.
    virtual void WriteLog(const QString& text) = 0;
    /// The task service's address; empty when none is set (the own service answers then).
    virtual QString TaskServiceAddress() const = 0;
    /// This machine's id in the analytics; sent with the device block of open-API calls.
    virtual QString DeviceId() const = 0;
};

/// The installed environment; one that logs nothing and names no address or id until the log
/// centre installs its own. Any thread.
NetworkEnvironment& CurrentNetworkEnvironment();

/// Installs where the environment comes from. `source` is asked on every use, so centres made
/// lazily (or made again) are found.
void InstallNetworkEnvironment(std::function<NetworkEnvironment&()> source);

}  // namespace zerlin
