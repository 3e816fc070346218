#include "center/user_work_center.h"

#include <QThreadPool>

#include "common/log_line.h"
#include "works/bean/work.h"
#include "works/project/project_file_manager.h"

namespace zerlin {

std::shared_ptr<Work> UserWorkCenter::GetCurrentWork() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_works_.value(current_work_id_);
}

int UserWorkCenter::GetCurrentWorkId() const { return current_work_id_.load(std::memory_order_acquire); }

void UserWorkCenter::OpenWork(int open_type, int id, const QString& path) {
    QThreadPool::globalInstance()->start([this, open_type, id, path] {
        std::shared_ptr<Work> work;
        QString reason;
        if (open_type == kOpenNewWork) {
            work = std::make_shared<Work>();
        } else if (open_type == kOpenProjectFile) {
            ProjectFileManager manager;
            WorksParseError error(0);
            work = manager.OpenProject(path, &error);
            if (!work) {
                reason = manager.GetErrorText(error);
            }
        } else {
            reason = QStringLiteral("open type %1 is not supported").arg(open_type);
        }
        if (!work) {
            ZL_LOG_WARNING("LOG_CAT_WORK") << "open work failed: " << path << " " << reason;
            emit SnOpenWorkFailByWorkCenter(path, reason);
            return;
        }
        SetCurrentWork(id, work);
        emit SnOpenWorkSuccessByWorkCenter(id, work, false);
    });
}

void UserWorkCenter::SetCurrentWork(int id, std::shared_ptr<Work> work) {
    std::shared_ptr<Work> replaced;  // released after the lock, in case it is the last reference
    std::lock_guard<std::mutex> lock(mutex_);
    replaced = open_works_.value(id);
    open_works_[id] = std::move(work);
    current_work_id_.store(id, std::memory_order_release);
}

void UserWorkCenter::ResetRecordCounter() {
    std::lock_guard<std::mutex> lock(mutex_);
    record_counter_ = 0;
}

int64_t UserWorkCenter::record_counter() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return record_counter_;
}

}  // namespace zerlin
