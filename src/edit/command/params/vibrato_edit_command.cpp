/*
 * Assigns one of two stored sets of vibrato values to the note and tells the change. The command
 * shares ownership of both sets, so a caller must not alter them afterwards, or redo and undo
 * would apply the altered values.
 */
#include "edit/command/params/vibrato_edit_command.h"

#include <QObject>

#include <utility>

#include "document/document.h"
#include "works/bean/note.h"
#include "works/bean/pattern.h"
#include "works/bean/vibrato.h"

namespace zerlin {

VibratoEditCommand::VibratoEditCommand(Document& document, std::shared_ptr<Pattern> pattern, std::shared_ptr<Note> note,
                                       std::shared_ptr<Vibrato> old_vibrato, std::shared_ptr<Vibrato> new_vibrato,
                                       QUndoCommand* parent)
    : ZLUndoCommand(document, parent, true, false),
      pattern_(std::move(pattern)),
      note_(std::move(note)),
      old_vibrato_(std::move(old_vibrato)),
      new_vibrato_(std::move(new_vibrato)) {
    setText(QObject::tr("编辑颤音"));
}

void VibratoEditCommand::ApplyRedo() { Apply(new_vibrato_); }

void VibratoEditCommand::ApplyUndo() { Apply(old_vibrato_); }

void VibratoEditCommand::Apply(const std::shared_ptr<Vibrato>& values) {
    // A note without a vibrato object is not given one; the notice is sent either way.
    if (note_ && note_->vibrato()) {
        note_->vibrato()->Assign(values);
    }
    document().Tell({ModelNotice::What::kCurvesChanged, nullptr, pattern_, note_});
}

}  // namespace zerlin
