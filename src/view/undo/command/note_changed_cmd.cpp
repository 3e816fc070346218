/*
 * Adds or removes one note as is_delete_ says, with undo doing the opposite. Both paths end in
 * NotesChanged, which queues the pattern so that sorting and checking wait for the group's last
 * note command.
 */
#include "view/undo/command/note_changed_cmd.h"

#include <QObject>

#include "view/piano/piano_state.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"

namespace zerlin {

NoteChangedCmd::NoteChangedCmd(PianoState* controller, std::shared_ptr<Note> note, QUndoCommand* parent)
    : PianoUndoCmd(controller, parent), note_(std::move(note)) {
    setText(QObject::tr("添加音符"));
}

void NoteChangedCmd::RedoNote() {
    if (is_delete_) {
        RemoveNote();
    } else {
        AddNote(true);
    }
}

void NoteChangedCmd::UndoNote() {
    // Bringing a deleted note back never lengthens the pattern.
    if (is_delete_) {
        AddNote(false);
    } else {
        RemoveNote();
    }
}

void NoteChangedCmd::AddNote(bool grow) {
    UpdateNoteTonic(note_);
    if (grow) {
        // A note at 480 with width 240 needs 720: a pattern of 600 grows to that, one of 960
        // stays. RemoveNote does not shrink it again.
        GrowPatternTo(note_->start_pos() + note_->width_pos());
    }
    pattern()->AddNote(note_);
    controller()->AddNoteItem(note_, true);
    NotesChanged();
}

void NoteChangedCmd::RemoveNote() {
    UpdateNoteTonic(note_);
    controller()->RemoveNoteItem(note_);
    pattern()->RemoveNote(note_);
    NotesChanged();
}

}  // namespace zerlin
