/*
 * Writes an integer into a note through the subclass's Write, then has the piano state update that
 * note's item.
 */
#include "view/undo/command/internal/note_value_cmd.h"

#include "view/piano/piano_state.h"
#include "works/bean/note.h"

namespace zerlin {

NoteValueCmd::NoteValueCmd(PianoState* controller, std::shared_ptr<Note> note, QUndoCommand* parent)
    : PianoUndoCmd(controller, parent), note_(std::move(note)) {}

void NoteValueCmd::Apply(int value) {
    Write(*note_, value);
    controller()->UpdateNoteItem(note_);
}

}  // namespace zerlin
