#pragma once
#include <utility>
#include "edit/command/piano_undo_command.h"

namespace zerlin {

/// Adds a note to the open pattern, or with SetDelete(true) removes it; the very note object
/// comes back on undo. GUI thread only.
class NoteChangedCommand final : public PianoUndoCommand {
public:
    NoteChangedCommand(Document& document, const SingPatternRef& where, std::shared_ptr<Note> note,
                       QUndoCommand* parent = nullptr);

    void SetDelete(bool is_delete) { is_delete_ = is_delete; }
    const std::shared_ptr<Note>& note() const { return note_; }

protected:
    void RedoNote() override;
    void UndoNote() override;

private:
    void AddNote(bool grow);
    void RemoveNote();

    std::shared_ptr<Note> note_;
    bool is_delete_ = false;
};

}  // namespace zerlin
