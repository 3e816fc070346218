#include "view/undo/zl_undo_cmd.h"

#include <memory>
#include <mutex>
#include <shared_mutex>

#include "center/user_work_center.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

// Holds the current work alive and its model lock exclusively; no lock without an open work.
class ModelWriteLock {
public:
    ModelWriteLock() : work_(UserWorkCenter::GetInstance()->GetCurrentWork()) {
        if (work_) {
            lock_ = std::unique_lock<std::shared_mutex>(work_->model_mutex());
        }
    }

private:
    std::shared_ptr<Work> work_;
    std::unique_lock<std::shared_mutex> lock_;
};

}  // namespace

ZLUndoCmd::ZLUndoCmd(QUndoCommand* parent, bool need_reset_ai, bool need_reset_play)
    : QUndoCommand(parent), need_reset_ai_(need_reset_ai), need_reset_play_(need_reset_play) {}

void ZLUndoCmd::redo() {
    // Children take the lock themselves, so it is not held here yet.
    QUndoCommand::redo();
    ModelWriteLock lock;
    ApplyRedo();
}

void ZLUndoCmd::undo() {
    QUndoCommand::undo();
    ModelWriteLock lock;
    ApplyUndo();
}

}  // namespace zerlin
