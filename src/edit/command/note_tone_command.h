#pragma once
#include "edit/command/internal/note_value_command.h"

namespace zerlin {

/// A note's syllable tone. GUI thread only.
class NoteToneCmd final : public NoteValueCmd {
public:
    NoteToneCmd(const SingPatternRef& where, std::shared_ptr<Note> note, QUndoCommand* parent = nullptr)
        : NoteValueCmd(where, std::move(note), parent) {}

protected:
    void Write(Note& note, int value) override;
};

}  // namespace zerlin
