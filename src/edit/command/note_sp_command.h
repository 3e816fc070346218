#pragma once
#include "edit/command/internal/note_value_command.h"

namespace zerlin {

/// A note's user breath length. GUI thread only.
class NoteSpCommand final : public NoteValueCommand {
public:
    NoteSpCommand(Document& document, const SingPatternRef& where, std::shared_ptr<Note> note,
                  QUndoCommand* parent = nullptr)
        : NoteValueCommand(document, where, std::move(note), parent) {}

protected:
    void Write(Note& note, int value) override;
};

}  // namespace zerlin
