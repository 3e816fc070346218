/*
 * Redo and undo share Apply, which stores the level in the work, notifies the audio bridge and
 * repaints the fader if it still exists.
 */
#include "view/undo/command/master_volume_changed_command.h"

#include <QObject>
#include <QWidget>

#include "audio/audio_bridge.h"
#include "center/user_work_center.h"
#include "view/undo/command/internal/track_cmd.h"
#include "works/bean/work.h"

namespace zerlin {

MasterVolumeChangedCommand::MasterVolumeChangedCommand(QWidget* fader, QUndoCommand* parent)
    : ZLUndoCmd(parent, false, false), fader_(fader) {}

void MasterVolumeChangedCommand::SetNewVolume(float volume) {
    new_volume_ = volume;
    setText(DecibelText(QObject::tr("设置整体响度："), volume));
}

void MasterVolumeChangedCommand::Apply(float volume) {
    // The work is looked up on each run; with none open, only the bridge and fader calls remain.
    if (auto work = UserWorkCenter::GetInstance()->GetCurrentWork()) {
        work->master().set_volume(volume);
    }
    AudioBridge::GetInstance()->ModifyMasterVolume();
    if (fader_) {
        fader_->update();
    }
}

}  // namespace zerlin
