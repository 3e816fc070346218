#pragma once
#include <memory>

#include "view/undo/zl_undo_cmd.h"

namespace zerlin {

class Note;
class PianoState;

/// The user's left and right pitch of a rap note's pitch trend (-1 = not set). `owner` (may be
/// null) gets its open pattern marked for rendering and its views repainted. GUI thread only.
class RapCtrlCommand final : public ZLUndoCmd {
public:
    RapCtrlCommand(PianoState* owner, std::shared_ptr<Note> note, float old_left, float old_right, float new_left,
                   float new_right, QUndoCommand* parent = nullptr);

protected:
    void ApplyRedo() override;
    void ApplyUndo() override;

private:
    void Apply(float left, float right);

    PianoState* owner_;
    std::shared_ptr<Note> note_;
    float old_left_;
    float old_right_;
    float new_left_;
    float new_right_;
};

}  // namespace zerlin
