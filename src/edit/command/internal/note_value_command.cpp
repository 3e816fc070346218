/*
 * Applies one int to a note for both directions of a step: redo and undo differ only in the value
 * passed, and the subclass's Write decides where it goes.
 */
#include "edit/command/internal/note_value_command.h"

#include "works/bean/note.h"

namespace zerlin {

NoteValueCommand::NoteValueCommand(Document& document, const SingPatternRef& where, std::shared_ptr<Note> note,
                                   QUndoCommand* parent)
    : PianoUndoCommand(document, where, parent), note_(std::move(note)) {}

void NoteValueCommand::Apply(int value) {
    // Written before the notice, so listeners read the new value from the note.
    Write(*note_, value);
    TellNote(ModelNotice::What::kNoteChanged, note_);
}

}  // namespace zerlin
