#pragma once
#include <QUndoCommand>

namespace zerlin {

class Document;

/// Base of every undo command: the document whose work it edits, and the two flags that decide,
/// once the command is the current one, whether running rendering is interrupted and playback
/// paused. GUI thread only.
///
/// `redo`/`undo` run the children first, then hold the document's model lock exclusively
/// around the subclass's change, so the rendering threads never read a half-applied edit.
/// Subclasses write the model in `ApplyRedo`/`ApplyUndo` and never take the lock themselves.
class ZLUndoCommand : public QUndoCommand {
public:
    /// `document` outlives the command: its history owns the command once executed.
    ZLUndoCommand(Document& document, QUndoCommand* parent, bool need_reset_ai, bool need_reset_play);

    bool NeedResetAi() const { return need_reset_ai_; }
    bool NeedResetPlay() const { return need_reset_play_; }

    void redo() final;
    void undo() final;

protected:
    virtual void ApplyRedo() = 0;
    virtual void ApplyUndo() = 0;

    Document& document() const { return document_; }

private:
    Document& document_;
    const bool need_reset_ai_;
    const bool need_reset_play_;
};

}  // namespace zerlin
