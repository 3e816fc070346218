/*
 * Sets both pitch trend values of a note and reports the change. Redo and undo go through Apply
 * with the new or old pair; the values are absolute, so repeating either is harmless.
 */
#include "edit/command/params/rap_ctrl_command.h"

#include <QObject>

#include <utility>

#include "document/document.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"

namespace zerlin {

RapCtrlCommand::RapCtrlCommand(Document& document, std::shared_ptr<SingPattern> pattern, std::shared_ptr<Note> note,
                               float old_left, float old_right, float new_left, float new_right, QUndoCommand* parent)
    : ZLUndoCommand(document, parent, true, false),
      pattern_(std::move(pattern)),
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
    // The note and the pattern are checked separately: without a pattern the note still takes its
    // values, but no notice is sent.
    if (note_) {
        note_->set_left_pitch(left);
        note_->set_right_pitch(right);
    }
    if (pattern_ == nullptr) {
        return;
    }
    document().Tell({ModelNotice::What::kCurvesChanged, nullptr, pattern_, note_});
}

}  // namespace zerlin
