#pragma once
#include "edit/zl_undo_command.h"

namespace zerlin {

/// A change of the work's piano-roll grid division. GUI thread only.
class PianoCellCommand final : public ZLUndoCommand {
public:
    PianoCellCommand(Document& document, int old_cells, int new_cells, QUndoCommand* parent = nullptr);

protected:
    void ApplyRedo() override { Apply(new_cells_); }
    void ApplyUndo() override { Apply(old_cells_); }

private:
    void Apply(int cells);

    int old_cells_;
    int new_cells_;
};

}  // namespace zerlin
