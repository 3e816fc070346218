/*
 * Adds or removes one note, with the delete flag swapping what redo and undo do. Both paths update
 * the note's tonic, change the pattern's list, tell the notice and then report the notes as
 * changed.
 */
#include "edit/command/note_changed_command.h"

#include <QObject>

#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"

namespace zerlin {

NoteChangedCommand::NoteChangedCommand(Document& document, const SingPatternRef& where, std::shared_ptr<Note> note,
                                       QUndoCommand* parent)
    : PianoUndoCommand(document, where, parent), note_(std::move(note)) {
    setText(QObject::tr("添加音符"));
}

void NoteChangedCommand::RedoNote() {
    if (is_delete_) {
        RemoveNote();
    } else {
        AddNote(true);
    }
}

void NoteChangedCommand::UndoNote() {
    // Bringing a deleted note back never lengthens the pattern.
    if (is_delete_) {
        AddNote(false);
    } else {
        RemoveNote();
    }
}

void NoteChangedCommand::AddNote(bool grow) {
    UpdateNoteTonic(note_);
    if (grow) {
        // The pattern is asked to reach the note's end before the note joins: a start of 480 and a
        // width of 240 ask for 720.
        GrowPatternTo(note_->start_pos() + note_->width_pos());
    }
    pattern()->AddNote(note_);
    TellNote(ModelNotice::What::kNoteAdded, note_);
    NotesChanged();
}

void NoteChangedCommand::RemoveNote() {
    UpdateNoteTonic(note_);
    // The command's own pointer keeps the note alive after it leaves the pattern, so undo can put
    // it back.
    pattern()->RemoveNote(note_);
    TellNote(ModelNotice::What::kNoteRemoved, note_);
    NotesChanged();
}

}  // namespace zerlin
