#pragma once
#include <utility>
#include "edit/command/piano_undo_command.h"

namespace zerlin {

/// What the consonant, breath and tone commands share: one int of a note before and after.
/// GUI thread only.
class NoteValueCommand : public PianoUndoCommand {
public:
    void SetOldValue(int value) { old_value_ = value; }
    void SetNewValue(int value) { new_value_ = value; }

protected:
    NoteValueCommand(Document& document, const SingPatternRef& where, std::shared_ptr<Note> note, QUndoCommand* parent);

    void RedoNote() final { Apply(new_value_); }
    void UndoNote() final { Apply(old_value_); }
    /// Writes the value into the note.
    virtual void Write(Note& note, int value) = 0;

private:
    void Apply(int value);

    std::shared_ptr<Note> note_;
    int old_value_ = 0;
    int new_value_ = 0;
};

}  // namespace zerlin
