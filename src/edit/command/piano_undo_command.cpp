#include "edit/command/piano_undo_command.h"

#include "center/user_work_center.h"
#include "document/document.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin {

PianoUndoCommand::PianoUndoCommand(const SingPatternRef& where, QUndoCommand* parent)
    : ZLUndoCommand(parent, true, false), parent_(parent), track_(where.track), pattern_(where.pattern) {}

void PianoUndoCommand::ApplyRedo() { Run(true); }

void PianoUndoCommand::ApplyUndo() { Run(false); }

void PianoUndoCommand::Run(bool redo) {
    Document* document = CurrentDocument();
    if (document->OpensGroupRun(this, parent_, redo)) {
        TellEditing();
    }
    if (redo) {
        RedoNote();
    } else {
        UndoNote();
    }
    for (const auto& settled : document->EndGroupRun(this, parent_, redo)) {
        document->Tell({ModelNotice::What::kNotesSettled, nullptr, settled, nullptr});
    }
}

void PianoUndoCommand::TellEditing() const {
    ModelNotices::Tell({ModelNotice::What::kNotesEditing, track_, pattern_, nullptr});
}

void PianoUndoCommand::TellNote(ModelNotice::What what, const std::shared_ptr<Note>& note) const {
    ModelNotices::Tell({what, track_, pattern_, note});
}

void PianoUndoCommand::GrowPatternTo(int end_tick) {
    if (pattern_->real_dur() < end_tick) {
        pattern_->set_real_dur(end_tick);
    }
}

void PianoUndoCommand::UpdateNoteTonic(const std::shared_ptr<Note>& note) {
    if (auto work = UserWorkCenter::GetInstance()->GetCurrentWork()) {
        work->UpdateNoteTonic(pattern_, note);
    }
}

void PianoUndoCommand::NotesChanged() { CurrentDocument()->KeepForSettling(pattern_); }

}  // namespace zerlin
