/*
 * Stores the value handed to Write as the note's tone.
 */
#include "edit/command/note_tone_command.h"

#include "works/bean/note.h"

namespace zerlin {

void NoteToneCommand::Write(Note& note, int value) {
    note.set_tone(value);
}

}  // namespace zerlin
