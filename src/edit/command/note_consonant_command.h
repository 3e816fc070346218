#pragma once
#include "edit/command/internal/note_value_command.h"

namespace zerlin {

/// A note's user consonant length (also resets its left and right pitch). GUI thread only.
class NoteConsonantCommand final : public NoteValueCommand {
public:
    NoteConsonantCommand(Document& document, const SingPatternRef& where, std::shared_ptr<Note> note,
                         QUndoCommand* parent = nullptr)
        : NoteValueCommand(document, where, std::move(note), parent) {}

protected:
    void Write(Note& note, int value) override;
};

}  // namespace zerlin
