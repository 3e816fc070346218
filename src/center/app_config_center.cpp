#include "center/app_config_center.h"

namespace zerlin {

void AppConfigCenter::CountExportRendering() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++export_rendering_times_;
    export_rendering_start_time_ = QDateTime::currentDateTime();
}

int AppConfigCenter::export_rendering_times() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return export_rendering_times_;
}

QDateTime AppConfigCenter::export_rendering_start_time() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return export_rendering_start_time_;
}

}  // namespace zerlin
