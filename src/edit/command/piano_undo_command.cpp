/*
 * Runs a note command's redo or undo as a member of a group. Both entry points lead into Run,
 * which places the subclass's RedoNote or UndoNote between the document's two group calls.
 * Subclasses report a changed note list through NotesChanged, and the patterns that EndGroupRun
 * returns are then announced as settled.
 */
#include "edit/command/piano_undo_command.h"

#include "document/document.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin {

PianoUndoCommand::PianoUndoCommand(Document& document, const SingPatternRef& where, QUndoCommand* parent)
    : ZLUndoCommand(document, parent, true, false), parent_(parent), track_(where.track), pattern_(where.pattern) {}

void PianoUndoCommand::ApplyRedo() { Run(true); }

void PianoUndoCommand::ApplyUndo() { Run(false); }

void PianoUndoCommand::Run(bool redo) {
    if (document().OpensGroupRun(this, parent_, redo)) {
        TellEditing();
    }
    if (redo) {
        RedoNote();
    } else {
        UndoNote();
    }
    // Has to follow the change, because NotesChanged hands the pattern to the document during it.
    // An empty result sends no notice.
    for (const auto& settled : document().EndGroupRun(this, parent_, redo)) {
        document().Tell({ModelNotice::What::kNotesSettled, nullptr, settled, nullptr});
    }
}

void PianoUndoCommand::TellEditing() const {
    document().Tell({ModelNotice::What::kNotesEditing, track_, pattern_, nullptr});
}

void PianoUndoCommand::TellNote(ModelNotice::What what, const std::shared_ptr<Note>& note) const {
    document().Tell({what, track_, pattern_, note});
}

void PianoUndoCommand::GrowPatternTo(int end_tick) {
    if (pattern_->real_dur() < end_tick) {
        pattern_->set_real_dur(end_tick);
    }
}

void PianoUndoCommand::UpdateNoteTonic(const std::shared_ptr<Note>& note) {
    if (auto work = document().work()) {
        work->UpdateNoteTonic(pattern_, note);
    }
}

void PianoUndoCommand::NotesChanged() { document().KeepForSettling(pattern_); }

}  // namespace zerlin
