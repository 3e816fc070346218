#pragma once
#include <memory>
#include <utility>

#include "center/user_work_center.h"
#include "document/document.h"
#include "works/bean/work.h"

namespace zerlin {

/// The current document's lock (DocumentLock), or that of another work; kept for the callers
/// that name it.
class ModelWriteLock : public DocumentLock {
public:
    /// Locks the current work.
    ModelWriteLock() : DocumentLock(UserWorkCenter::GetInstance()->GetCurrentWork()) {}
    explicit ModelWriteLock(std::shared_ptr<Work> work) : DocumentLock(std::move(work)) {}
};

/// Runs `change` under the work's model lock and hands back what it returns. The lock is gone
/// again before the caller pushes its command, whose redo takes it anew.
template <typename Change>
auto WriteLocked(const std::shared_ptr<Work>& work, Change change) {
    ModelWriteLock lock(work);
    return change();
}

}  // namespace zerlin
