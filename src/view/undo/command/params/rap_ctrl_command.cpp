/*
 * Writes a stored pair of pitches into the note, the new pair on redo and the old one on undo, so
 * a pitch that was not set before becomes unset again.
 */
#include "view/undo/command/params/rap_ctrl_command.h"

#include <QGraphicsScene>
#include <QObject>

#include <utility>

#include "view/piano/piano_state.h"
#include "view/piano/piano_widget.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"

namespace zerlin {

RapCtrlCommand::RapCtrlCommand(PianoState* owner, std::shared_ptr<Note> note, float old_left, float old_right,
                               float new_left, float new_right, QUndoCommand* parent)
    : ZLUndoCmd(parent, true, false),
      owner_(owner),
      note_(std::move(note)),
      old_left_(old_left),
      old_right_(old_right),
      new_left_(new_left),
      new_right_(new_right) {
    setText(QObject::tr("编辑音高趋势"));
}

void RapCtrlCommand::ApplyRedo() { Apply(new_left_, new_right_); }

void RapCtrlCommand::ApplyUndo() { Apply(old_left_, old_right_); }

void RapCtrlCommand::Apply(float left, float right) {
    // The note is written before the owner check, so without an owner the pitches still change and
    // only the dirty mark and repaints are skipped.
    if (note_) {
        note_->set_left_pitch(left);
        note_->set_right_pitch(right);
    }
    if (owner_ == nullptr) {
        return;
    }
    if (owner_->pattern()) {
        // Pitches are part of what the pattern sings, so it is marked dirty as in
        // PianoUndoCmd::Run.
        owner_->pattern()->set_is_dirty(true);
    }
    if (owner_->scene() != nullptr) {
        owner_->scene()->update();
    }
    if (owner_->view() != nullptr) {
        owner_->view()->viewport()->update();
    }
}

}  // namespace zerlin
