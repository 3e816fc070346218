#include "view/undo/command/piano_undo_cmd.h"

#include <QGraphicsScene>

#include "app/services/track_module_service.h"
#include "center/user_work_center.h"
#include "view/piano/piano_state.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/work.h"

namespace zerlin {

PianoUndoCmd::PianoUndoCmd(PianoState* controller, QUndoCommand* parent)
    : ZLUndoCmd(parent, true, false),
      controller_(controller),
      track_(controller->track()),
      pattern_(controller->pattern()) {}

void PianoUndoCmd::ApplyRedo() {
    SwitchToPattern();
    RedoNote();
}

void PianoUndoCmd::ApplyUndo() {
    SwitchToPattern();
    UndoNote();
}

void PianoUndoCmd::SwitchToPattern() {
    controller_->SwitchPattern(track_, pattern_);
    emit TrackModuleService::GetInstance()->SnSwitchPatternSelectedByPianoUndoCmd(pattern_);
    // Both directions change what the pattern sings, so its next request re-splits it.
    pattern_->set_is_dirty(true);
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

void PianoUndoCmd::CheckPatternNotes() {
    if (auto work = UserWorkCenter::GetInstance()->GetCurrentWork()) {
        work->CheckPatternNotes(pattern_);
    }
}

void PianoUndoCmd::RepaintScene() {
    if (QGraphicsScene* scene = controller_->scene()) {
        scene->update();
    }
}

}  // namespace zerlin
