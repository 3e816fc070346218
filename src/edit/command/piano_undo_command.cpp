#include "edit/command/piano_undo_command.h"

#include <algorithm>
#include <vector>

#include "center/user_work_center.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

// Patterns whose notes were changed by a group still running; GUI thread only.
std::vector<std::shared_ptr<SingPattern>>& PendingPatterns() {
    static std::vector<std::shared_ptr<SingPattern>> pending;
    return pending;
}

// The first (or last) note command among the siblings of `command` in the order they run: a
// parent redoes its children first to last and undoes them last to first. Other commands in
// the group (curve segments) sit at its ends, so the scan stops after a few steps.
const QUndoCommand* EdgeOfGroup(const QUndoCommand* command, const QUndoCommand* parent, bool redo, bool first) {
    if (parent == nullptr) {
        return command;
    }
    const int count = parent->childCount();
    const bool forward = redo == first;
    for (int k = 0; k < count; ++k) {
        const QUndoCommand* child = parent->child(forward ? k : count - 1 - k);
        if (dynamic_cast<const PianoUndoCommand*>(child) != nullptr) {
            return child;
        }
    }
    return command;
}

// The patterns settled, in the order they were changed.
std::vector<std::shared_ptr<SingPattern>> FinishPendingPatterns() {
    std::vector<std::shared_ptr<SingPattern>> patterns;
    patterns.swap(PendingPatterns());
    const auto work = UserWorkCenter::GetInstance()->GetCurrentWork();
    for (const auto& pattern : patterns) {
        pattern->SortNotes();
        if (work) {
            work->CheckPatternNotes(pattern);
        }
    }
    return patterns;
}

}  // namespace

PianoUndoCommand::PianoUndoCommand(const SingPatternRef& where, QUndoCommand* parent)
    : ZLUndoCommand(parent, true, false), parent_(parent), track_(where.track), pattern_(where.pattern) {}

void PianoUndoCommand::ApplyRedo() { Run(true); }

void PianoUndoCommand::ApplyUndo() { Run(false); }

void PianoUndoCommand::Run(bool redo) {
    if (EdgeOfGroup(this, parent_, redo, true) == this) {
        TellEditing();
    }
    if (redo) {
        RedoNote();
    } else {
        UndoNote();
    }
    if (EdgeOfGroup(this, parent_, redo, false) == this && !PendingPatterns().empty()) {
        for (const auto& settled : FinishPendingPatterns()) {
            ModelNotices::Tell({ModelNotice::What::kNotesSettled, nullptr, settled, nullptr});
        }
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

void PianoUndoCommand::NotesChanged() {
    auto& pending = PendingPatterns();
    if (std::find(pending.begin(), pending.end(), pattern_) == pending.end()) {
        pending.push_back(pattern_);
    }
}

}  // namespace zerlin
