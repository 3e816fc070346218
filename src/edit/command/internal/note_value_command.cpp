#include "edit/command/internal/note_value_command.h"

#include "works/bean/note.h"

namespace zerlin {

NoteValueCmd::NoteValueCmd(const SingPatternRef& where, std::shared_ptr<Note> note, QUndoCommand* parent)
    : PianoUndoCmd(where, parent), note_(std::move(note)) {}

void NoteValueCmd::Apply(int value) {
    Write(*note_, value);
    TellNote(ModelNotice::What::kNoteChanged, note_);
}

}  // namespace zerlin
