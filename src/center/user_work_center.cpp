#include "center/user_work_center.h"

#include "works/bean/work.h"

namespace zerlin {

std::shared_ptr<Work> UserWorkCenter::GetCurrentWork() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_works_.value(current_work_id_);
}

int UserWorkCenter::GetCurrentWorkId() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_work_id_;
}

void UserWorkCenter::SetCurrentWork(int id, std::shared_ptr<Work> work) {
    std::shared_ptr<Work> replaced;  // released after the lock, in case it is the last reference
    std::lock_guard<std::mutex> lock(mutex_);
    replaced = open_works_.value(id);
    open_works_[id] = std::move(work);
    current_work_id_ = id;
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
