#pragma once
#include "edit/command/internal/note_value_command.h"

namespace zerlin {

/// A note's syllable tone. GUI thread only.
class NoteToneCommand final : public NoteValueCommand {
public:
    NoteToneCommand(Document& document, const SingPatternRef& where, std::shared_ptr<Note> note,
                    QUndoCommand* parent = nullptr)
        : NoteValueCommand(document, where, std::move(note), parent) {}

protected:
    void Write(Note& note, int value) override;
};

}  // namespace zerlin
