#pragma once
#include <utility>

#include "edit/command/internal/track_command.h"

namespace zerlin {

/// A track's solo and mute switches. GUI thread only.
class TrackSoloMuteCommand final : public TrackCommand {
public:
    TrackSoloMuteCommand(Document& document, std::shared_ptr<Track> track, QUndoCommand* parent = nullptr)
        : TrackCommand(document, std::move(track), parent, false, false) {}

    void SetOldState(bool solo, bool mute);
    /// Also names the command.
    void SetNewState(bool solo, bool mute);

protected:
    void ApplyRedo() override { Apply(new_solo_, new_mute_); }
    void ApplyUndo() override { Apply(old_solo_, old_mute_); }

private:
    void Apply(bool solo, bool mute);

    bool old_solo_ = false;
    bool old_mute_ = false;
    bool new_solo_ = false;
    bool new_mute_ = false;
};

}  // namespace zerlin
