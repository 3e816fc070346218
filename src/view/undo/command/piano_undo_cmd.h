#pragma once
#include <memory>

#include "view/undo/zl_undo_cmd.h"

namespace zerlin {

class Note;
class PianoState;
class SingPattern;
class SingTrack;
class Work;

/// Base of the note commands: remembers the piano roll's open track and pattern at construction,
/// and on every redo and undo first brings that pattern back into the roll, has the arrangement
/// select it and marks it for rendering. GUI thread only.
///
/// Sibling note commands under one parent run as one group: the first of them in the run's order
/// opens the pattern, and the last sorts and checks the notes once, so an edit of n notes costs
/// n log n rather than n sorts of the whole pattern.
class PianoUndoCmd : public ZLUndoCmd {
public:
    PianoUndoCmd(PianoState* controller, QUndoCommand* parent);

    const std::shared_ptr<SingPattern>& pattern() const { return pattern_; }

protected:
    void ApplyRedo() final;
    void ApplyUndo() final;
    virtual void RedoNote() = 0;
    virtual void UndoNote() = 0;

    /// Lengthens the pattern (and its curves) when it ends before the tick (pattern-relative).
    void GrowPatternTo(int end_tick);
    void UpdateNoteTonic(const std::shared_ptr<Note>& note);
    /// The pattern's note list changed: it is sorted and checked once the group has run.
    void NotesChanged();
    void RepaintScene();

    PianoState* controller() const { return controller_; }

private:
    void Run(bool redo);
    void SwitchToPattern();

    // QUndoCommand keeps its parent to itself; the group is this parent's children.
    const QUndoCommand* parent_;
    PianoState* controller_;
    std::shared_ptr<SingTrack> track_;
    std::shared_ptr<SingPattern> pattern_;
};

}  // namespace zerlin
