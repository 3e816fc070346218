#pragma once
#include <utility>

#include "edit/command/internal/track_command.h"

namespace zerlin {

/// Adds a track to the work at an index, or removes it from there; the very track object (with
/// its patterns and notes) comes back on undo. GUI thread only.
class TrackChangedCommand final : public TrackCommand {
public:
    TrackChangedCommand(Document& document, std::shared_ptr<Track> track, QUndoCommand* parent = nullptr)
        : TrackCommand(document, std::move(track), parent, true, false) {}

    /// Also names the command ("删除轨道" or "添加轨道").
    void SetChange(bool is_delete, int index);

protected:
    void ApplyRedo() override;
    void ApplyUndo() override;

private:
    void Insert();
    void Remove();

    bool is_delete_ = false;
    int index_ = 0;
};

}  // namespace zerlin
