#pragma once
#include "edit/zl_undo_command.h"

namespace zerlin {

/// The work's master volume (dB), told as kMasterVolumeChanged so the master fader repaints.
/// GUI thread only.
class MasterVolumeChangedCommand final : public ZLUndoCommand {
public:
    explicit MasterVolumeChangedCommand(Document& document, QUndoCommand* parent = nullptr);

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
