#include "center/log_center.h"

#include "common/log_line.h"
#include "util/singleton.h"

namespace zerlin {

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
