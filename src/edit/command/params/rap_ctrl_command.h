#pragma once
#include <memory>

#include "edit/zl_undo_command.h"

namespace zerlin {

class Note;
class SingPattern;

/// The user's left and right pitch of a rap note's pitch trend (-1 = not set). `pattern` (the
/// piano roll's open one; may be null) is marked for rendering and told as kCurvesChanged.
/// GUI thread only.
class RapCtrlCommand final : public ZLUndoCommand {
public:
    RapCtrlCommand(Document& document, std::shared_ptr<SingPattern> pattern, std::shared_ptr<Note> note, float old_left,
                   float old_right, float new_left, float new_right, QUndoCommand* parent = nullptr);

protected:
    void ApplyRedo() override;
    void ApplyUndo() override;

private:
    void Apply(float left, float right);

    std::shared_ptr<SingPattern> pattern_;
    std::shared_ptr<Note> note_;
    float old_left_;
    float old_right_;
    float new_left_;
    float new_right_;
};

}  // namespace zerlin
