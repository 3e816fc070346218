/*
 * Moves, resizes or re-pitches a note by writing a whole start, width and key triple, so both
 * triples must be set before the command runs.
 */
#include "edit/command/note_geometry_command.h"

#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"

namespace zerlin {

NoteGeometryCommand::NoteGeometryCommand(Document& document, const SingPatternRef& where, std::shared_ptr<Note> note,
                                         QUndoCommand* parent)
    : PianoUndoCommand(document, where, parent), note_(std::move(note)) {}

void NoteGeometryCommand::SetOldGeometry(int start, int width, int key) {
    old_ = {start, width, key};
}

void NoteGeometryCommand::SetNewGeometry(int start, int width, int key) {
    new_ = {start, width, key};
}

void NoteGeometryCommand::RedoNote() {
    // Only redo asks for room, before the note moves: start 960 with width 480 asks for 1440. Undo
    // writes the old triple without growing.
    GrowPatternTo(new_.start + new_.width);
    Apply(new_);
}

void NoteGeometryCommand::UndoNote() {
    Apply(old_);
}

void NoteGeometryCommand::Apply(const Geometry& geometry) {
    note_->set_start_pos(geometry.start);
    note_->set_width_pos(geometry.width);
    note_->set_key_index(geometry.key);
    // Runs once all three values are in place, so it works on the note's new position and key, and
    // before listeners are told.
    UpdateNoteTonic(note_);
    TellNote(ModelNotice::What::kNoteChanged, note_);
    NotesChanged();
}

}  // namespace zerlin
