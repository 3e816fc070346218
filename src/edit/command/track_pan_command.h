#pragma once
#include <utility>

#include "edit/command/internal/track_command.h"

namespace zerlin {

/// A track's pan. GUI thread only.
class TrackPanCommand final : public TrackCommand {
public:
    TrackPanCommand(Document& document, std::shared_ptr<Track> track, QUndoCommand* parent = nullptr)
        : TrackCommand(document, std::move(track), parent, false, false) {}

    void SetOldPan(float pan) { old_pan_ = pan; }
    /// Also names the command after the new value.
    void SetNewPan(float pan);

protected:
    void ApplyRedo() override { Apply(new_pan_); }
    void ApplyUndo() override { Apply(old_pan_); }

private:
    void Apply(float pan);

    float old_pan_ = 0;
    float new_pan_ = 0;
};

}  // namespace zerlin
