#pragma once
#include "edit/zl_undo_command.h"

namespace zerlin {

/// Moves a track within the work's list, by index alone; pauses playback and re-renders once
/// current. GUI thread only.
class TrackIndexCommand final : public ZLUndoCommand {
public:
    explicit TrackIndexCommand(Document& document, QUndoCommand* parent = nullptr);

    void SetOldIndex(int index) { old_index_ = index; }
    void SetNewIndex(int index) { new_index_ = index; }

protected:
    void ApplyRedo() override { Move(old_index_, new_index_); }
    void ApplyUndo() override { Move(new_index_, old_index_); }

private:
    void Move(int from, int to);

    int old_index_ = 0;
    int new_index_ = 0;
};

}  // namespace zerlin
