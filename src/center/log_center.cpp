#include "center/log_center.h"

#include "util/singleton.h"

namespace zerlin {

LogCenter* LogCenter::GetInstance() { return Singleton<LogCenter>::GetInstance(); }

QString LogCenter::TaskServiceAddress() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return task_service_address_;
}

void LogCenter::SetTaskServiceAddress(const QString& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    task_service_address_ = address;
}

void LogCenter::Write(const QString& /*text*/) {}

}  // namespace zerlin
