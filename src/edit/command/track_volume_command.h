#pragma once
#include <utility>

#include "edit/command/internal/track_command.h"

namespace zerlin {

/// A track's volume (dB). GUI thread only.
class TrackVolumeCommand final : public TrackCommand {
public:
    TrackVolumeCommand(Document& document, std::shared_ptr<Track> track, QUndoCommand* parent = nullptr)
        : TrackCommand(document, std::move(track), parent, false, false) {}

    void SetOldVolume(float volume) { old_volume_ = volume; }
    /// Also names the command after the new value.
    void SetNewVolume(float volume);

protected:
    void ApplyRedo() override { Apply(new_volume_); }
    void ApplyUndo() override { Apply(old_volume_); }

private:
    void Apply(float volume);

    float old_volume_ = 0;
    float new_volume_ = 0;
};

}  // namespace zerlin
