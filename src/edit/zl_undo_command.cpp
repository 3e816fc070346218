#include "edit/zl_undo_command.h"

#include "document/document.h"

namespace zerlin {

ZLUndoCommand::ZLUndoCommand(Document& document, QUndoCommand* parent, bool need_reset_ai, bool need_reset_play)
    : QUndoCommand(parent), document_(document), need_reset_ai_(need_reset_ai), need_reset_play_(need_reset_play) {}

void ZLUndoCommand::redo() {
    // Children take the lock themselves, so it is not held here yet.
    QUndoCommand::redo();
    const DocumentLock lock = document_.Lock();
    ApplyRedo();
}

void ZLUndoCommand::undo() {
    QUndoCommand::undo();
    const DocumentLock lock = document_.Lock();
    ApplyUndo();
}

}  // namespace zerlin
