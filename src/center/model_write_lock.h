#pragma once
#include <memory>
#include <optional>
#include <utility>

#include "center/user_work_center.h"
#include "works/bean/work.h"
#include "works/bean/work_write_lock.h"

namespace zerlin {

/// Holds a work alive and its model lock exclusively while the GUI thread changes it, so the
/// rendering threads, which read under the shared lock, never see a half-made change. Undo
/// commands take it around their redo and undo; any other change of the model on the GUI thread
/// (a gesture's preview before its command is pushed, an import, a switch, a dialog) takes it
/// too. No lock without a work. Never held across anything that waits for a rendering thread.
/// Taken again where it is held already (a change made from a signal of a command's redo), it
/// leaves the lock to the outer holder (WorkWriteLock).
class ModelWriteLock {
public:
    /// Locks the current work.
    ModelWriteLock() : ModelWriteLock(UserWorkCenter::GetInstance()->GetCurrentWork()) {}
    explicit ModelWriteLock(std::shared_ptr<Work> work) : work_(std::move(work)) {
        if (work_) {
            lock_.emplace(*work_);
        }
    }

private:
    std::shared_ptr<Work> work_;
    std::optional<WorkWriteLock> lock_;
};

/// Runs `change` under the work's model lock and hands back what it returns. The lock is gone
/// again before the caller pushes its command, whose redo takes it anew.
template <typename Change>
auto WriteLocked(const std::shared_ptr<Work>& work, Change change) {
    ModelWriteLock lock(work);
    return change();
}

}  // namespace zerlin
