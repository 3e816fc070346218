#include "edit/zl_undo_command.h"

#include "center/user_work_center.h"
#include "document/document.h"

namespace zerlin {

ZLUndoCommand::ZLUndoCommand(QUndoCommand* parent, bool need_reset_ai, bool need_reset_play)
    : QUndoCommand(parent), need_reset_ai_(need_reset_ai), need_reset_play_(need_reset_play) {}

void ZLUndoCommand::redo() {
    // Children take the lock themselves, so it is not held here yet.
    QUndoCommand::redo();
    const DocumentLock lock = CurrentDocument()->Lock();
    ApplyRedo();
}

void ZLUndoCommand::undo() {
    QUndoCommand::undo();
    const DocumentLock lock = CurrentDocument()->Lock();
    ApplyUndo();
}

}  // namespace zerlin
