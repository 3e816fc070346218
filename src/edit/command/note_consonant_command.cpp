/*
 * Supplies the one step the shared note value command leaves open.
 */
#include "edit/command/note_consonant_command.h"

#include "works/bean/note.h"

namespace zerlin {

void NoteConsonantCommand::Write(Note& note, int value) {
    note.set_user_consonant_len(value);
}

}  // namespace zerlin
