#pragma once
#include <memory>

#include "document/document.h"
#include "document/model_notice.h"
#include "edit/sing_pattern_ref.h"
#include "edit/zl_undo_command.h"

namespace zerlin {

class Note;
class SingPattern;
class SingTrack;
class Work;

/// Base of the note commands: remembers the track and pattern the edit was made in (the piano
/// roll's open ones), and on every redo and undo marks the pattern for rendering and, before the
/// change itself, tells that its notes change (kNotesEditing: the roll opens the pattern again
/// and the arrangement selects it). Touches only the model; GUI thread only.
///
/// Sibling note commands under one parent run as one group: the first of them in the run's order
/// tells kNotesEditing, and the last has the document sort and check the notes the run changed
/// once and tells kNotesSettled, so an edit of n notes costs n log n rather than n sorts of the
/// whole pattern.
class PianoUndoCommand : public ZLUndoCommand, public GroupMember {
public:
    PianoUndoCommand(Document& document, const SingPatternRef& where, QUndoCommand* parent);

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
    /// Tells what happened to the note (kNoteAdded, kNoteRemoved, kNoteChanged) in the pattern.
    void TellNote(ModelNotice::What what, const std::shared_ptr<Note>& note) const;

private:
    void Run(bool redo);
    void TellEditing() const;

    // QUndoCommand keeps its parent to itself; the group is this parent's children.
    const QUndoCommand* parent_;
    std::shared_ptr<SingTrack> track_;
    std::shared_ptr<SingPattern> pattern_;
};

}  // namespace zerlin
