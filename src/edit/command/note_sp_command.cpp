/*
 * Stores the value handed to Write as the note's user sp length.
 */
#include "edit/command/note_sp_command.h"

#include "works/bean/note.h"

namespace zerlin {

void NoteSpCommand::Write(Note& note, int value) {
    note.set_user_sp_len(value);
}

}  // namespace zerlin
