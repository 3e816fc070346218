#include "edit/zl_undo_command.h"

#include "center/model_write_lock.h"

namespace zerlin {

ZLUndoCommand::ZLUndoCommand(QUndoCommand* parent, bool need_reset_ai, bool need_reset_play)
    : QUndoCommand(parent), need_reset_ai_(need_reset_ai), need_reset_play_(need_reset_play) {}

void ZLUndoCommand::redo() {
    // Children take the lock themselves, so it is not held here yet.
    QUndoCommand::redo();
    ModelWriteLock lock;
    ApplyRedo();
}

void ZLUndoCommand::undo() {
    QUndoCommand::undo();
    ModelWriteLock lock;
    ApplyUndo();
}

}  // namespace zerlin
