#pragma once
#include "view/undo/zl_undo_cmd.h"

#include <QPointer>
#include <QWidget>

namespace zerlin {

/// The work's master volume (dB); repaints the fader that made it. GUI thread only.
class MasterVolumeChangedCommand final : public ZLUndoCmd {
public:
    explicit MasterVolumeChangedCommand(QWidget* fader, QUndoCommand* parent = nullptr);

    void SetOldVolume(float volume) { old_volume_ = volume; }
    /// Also names the command after the new value.
    void SetNewVolume(float volume);

protected:
    void ApplyRedo() override { Apply(new_volume_); }
    void ApplyUndo() override { Apply(old_volume_); }

private:
    void Apply(float volume);

    QPointer<QWidget> fader_;  // the fader may close before the stack is cleared
    float old_volume_ = 0;
    float new_volume_ = 0;
};

}  // namespace zerlin
