#include "view/undo/command/piano_undo_cmd.h"

#include <QGraphicsScene>

#include <algorithm>
#include <vector>

#include "app/services/track_module_service.h"
#include "center/user_work_center.h"
#include "view/piano/piano_state.h"
#include "works/bean/sing_pattern.h"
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
        if (dynamic_cast<const PianoUndoCmd*>(child) != nullptr) {
            return child;
        }
    }
    return command;
}

void FinishPendingPatterns() {
    std::vector<std::shared_ptr<SingPattern>> patterns;
    patterns.swap(PendingPatterns());
    const auto work = UserWorkCenter::GetInstance()->GetCurrentWork();
    for (const auto& pattern : patterns) {
        pattern->SortNotes();
        if (work) {
            work->CheckPatternNotes(pattern);
        }
    }
}

}  // namespace

PianoUndoCmd::PianoUndoCmd(PianoState* controller, QUndoCommand* parent)
    : ZLUndoCmd(parent, true, false),
      parent_(parent),
      controller_(controller),
      track_(controller->track()),
      pattern_(controller->pattern()) {}

void PianoUndoCmd::ApplyRedo() { Run(true); }

void PianoUndoCmd::ApplyUndo() { Run(false); }

void PianoUndoCmd::Run(bool redo) {
    if (EdgeOfGroup(this, parent_, redo, true) == this) {
        SwitchToPattern();
    }
    // Both directions change what the pattern sings, so its next request re-splits it.
    pattern_->set_is_dirty(true);
    if (redo) {
        RedoNote();
    } else {
        UndoNote();
    }
    if (EdgeOfGroup(this, parent_, redo, false) == this && !PendingPatterns().empty()) {
        FinishPendingPatterns();
        RepaintScene();
    }
}

void PianoUndoCmd::SwitchToPattern() {
    // The same road as a user's switch, so the tool bars follow the pattern too.
    controller_->OpenPattern(track_, pattern_);
    emit TrackModuleService::GetInstance()->SnSwitchPatternSelectedByPianoUndoCmd(pattern_);
}

void PianoUndoCmd::GrowPatternTo(int end_tick) {
    if (pattern_->real_dur() < end_tick) {
        pattern_->set_real_dur(end_tick);
    }
}

void PianoUndoCmd::UpdateNoteTonic(const std::shared_ptr<Note>& note) {
    if (auto work = UserWorkCenter::GetInstance()->GetCurrentWork()) {
        work->UpdateNoteTonic(pattern_, note);
    }
}

void PianoUndoCmd::NotesChanged() {
    auto& pending = PendingPatterns();
    if (std::find(pending.begin(), pending.end(), pattern_) == pending.end()) {
        pending.push_back(pattern_);
    }
}

void PianoUndoCmd::RepaintScene() {
    if (QGraphicsScene* scene = controller_->scene()) {
        scene->update();
    }
}

}  // namespace zerlin
