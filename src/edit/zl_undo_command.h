#pragma once
#include <QUndoCommand>

namespace zerlin {

/// Base of every undo command: the two flags that decide, once the command is the current one,
/// whether running rendering is interrupted and playback paused. GUI thread only.
///
/// `redo`/`undo` run the children first, then hold the open work's model lock exclusively
/// around the subclass's change, so the rendering threads never read a half-applied edit.
/// Subclasses write the model in `ApplyRedo`/`ApplyUndo` and never take the lock themselves.
class ZLUndoCommand : public QUndoCommand {
public:
    ZLUndoCommand(QUndoCommand* parent, bool need_reset_ai, bool need_reset_play);

    bool NeedResetAi() const { return need_reset_ai_; }
    bool NeedResetPlay() const { return need_reset_play_; }

    void redo() final;
    void undo() final;

protected:
    virtual void ApplyRedo() = 0;
    virtual void ApplyUndo() = 0;

private:
    const bool need_reset_ai_;
    const bool need_reset_play_;
};

}  // namespace zerlin
