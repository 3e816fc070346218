#include "edit/command/master_volume_changed_command.h"

#include <QObject>

#include "center/user_work_center.h"
#include "document/model_notice.h"
#include "edit/command/internal/track_command.h"
#include "works/bean/work.h"

namespace zerlin {

MasterVolumeChangedCommand::MasterVolumeChangedCommand(QUndoCommand* parent) : ZLUndoCommand(parent, false, false) {}

void MasterVolumeChangedCommand::SetNewVolume(float volume) {
    new_volume_ = volume;
    setText(DecibelText(QObject::tr("设置整体响度："), volume));
}

void MasterVolumeChangedCommand::Apply(float volume) {
    if (auto work = UserWorkCenter::GetInstance()->GetCurrentWork()) {
        work->master().set_volume(volume);
    }
    ModelNotices::Tell({ModelNotice::What::kMasterVolumeChanged});
}

}  // namespace zerlin
