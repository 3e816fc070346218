/*
 * Writes one lyric and pronunciation pair into the note and then reports the note as changed. Redo
 * and undo share this path and differ only in the stored pair they pass, so both pairs need
 * setting before the command runs.
 */
#include "edit/command/note_lyric_command.h"

#include "works/bean/note.h"

namespace zerlin {

NoteLyricCommand::NoteLyricCommand(Document& document, const SingPatternRef& where, std::shared_ptr<Note> note,
                                   QUndoCommand* parent)
    : PianoUndoCommand(document, where, parent), note_(std::move(note)) {}

void NoteLyricCommand::SetOldLyric(const QString& lyric, const QString& pronunciation) {
    old_lyric_ = lyric;
    old_pronunciation_ = pronunciation;
}

void NoteLyricCommand::SetNewLyric(const QString& lyric, const QString& pronunciation) {
    new_lyric_ = lyric;
    new_pronunciation_ = pronunciation;
}

void NoteLyricCommand::Apply(const QString& lyric, const QString& pronunciation) {
    note_->set_lyric(lyric);
    note_->SetPronunciation(pronunciation);
    // Told after both writes, so a listener finds the lyric and pronunciation already matching.
    TellNote(ModelNotice::What::kNoteChanged, note_);
}

}  // namespace zerlin
