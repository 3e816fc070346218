#pragma once
#include "view/undo/command/internal/note_value_cmd.h"

namespace zerlin {

/// A note's user consonant length (also resets its left and right pitch). GUI thread only.
class NoteConsonantCmd final : public NoteValueCmd {
public:
    NoteConsonantCmd(PianoState* controller, std::shared_ptr<Note> note, QUndoCommand* parent = nullptr)
        : NoteValueCmd(controller, std::move(note), parent) {}

protected:
    void Write(Note& note, int value) override;
};

}  // namespace zerlin
