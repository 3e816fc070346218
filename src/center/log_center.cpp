#include "center/log_center.h"

#include "center/sensor_center.h"
#include "common/log_line.h"
#include "models/network/network_environment.h"
#include "util/singleton.h"

namespace zerlin {

namespace {

class CentresForNetwork final : public NetworkEnvironment {
public:
    void WriteLog(const QString& text) override { LogCenter::GetInstance()->Write(text); }
    QString TaskServiceAddress() const override { return LogCenter::GetInstance()->TaskServiceAddress(); }
    QString DeviceId() const override { return SensorCenter::GetInstance()->GetUniqueCode(); }
};

// Installed when the library loads, before any provider can start (many tests start providers
// without the application's start-up); the centres are asked anew on every use.
[[maybe_unused]] const bool kNetworkEnvironmentInstalled = [] {
    InstallNetworkEnvironment([]() -> NetworkEnvironment& {
        static CentresForNetwork centres;
        return centres;
    });
    return true;
}();

}  // namespace

LogCenter::~LogCenter() { ZL_LOG_DEBUG("LOG_CAT_APP") << "log center destroy"; }

LogCenter* LogCenter::GetInstance() { return Singleton<LogCenter>::GetInstance(); }

QString LogCenter::GetTaskServiceUrl() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return task_service_url_;
}

void LogCenter::SetTaskServiceUrl(const QString& url) {
    std::lock_guard<std::mutex> lock(mutex_);
    task_service_url_ = url;
}

void LogCenter::WriteLog(const QString& /*text*/) {}

}  // namespace zerlin
