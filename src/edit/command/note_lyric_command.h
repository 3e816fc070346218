/*
 * Holds the old and new lyric and pronunciation of one note and swaps between them: redo applies
 * the new pair, undo the old one.
 */
#pragma once
#include <utility>
#include <QString>

#include "edit/command/piano_undo_command.h"

namespace zerlin {

/// A note's lyric and pronunciation. GUI thread only.
class NoteLyricCommand final : public PianoUndoCommand {
public:
    NoteLyricCommand(Document& document, const SingPatternRef& where, std::shared_ptr<Note> note,
                     QUndoCommand* parent = nullptr);

    void SetOldLyric(const QString& lyric, const QString& pronunciation);
    void SetNewLyric(const QString& lyric, const QString& pronunciation);

protected:
    // Passes absolute values, so running it twice leaves the same text.
    void RedoNote() override { Apply(new_lyric_, new_pronunciation_); }
    void UndoNote() override { Apply(old_lyric_, old_pronunciation_); }

private:
    void Apply(const QString& lyric, const QString& pronunciation);

    // Shared ownership keeps the note alive for as long as the command may still be undone or
    // redone.
    std::shared_ptr<Note> note_;
    QString old_lyric_;
    QString old_pronunciation_;
    QString new_lyric_;
    QString new_pronunciation_;
};

}  // namespace zerlin
