/*
 * Sets the master volume of whichever work is open when the step runs, with one Apply serving redo
 * and undo; the command keeps only the two values, not the work.
 */
#include "edit/command/master_volume_changed_command.h"

#include <QObject>

#include "document/document.h"
#include "edit/command/internal/track_command.h"
#include "works/bean/work.h"

namespace zerlin {

MasterVolumeChangedCommand::MasterVolumeChangedCommand(Document& document, QUndoCommand* parent)
    : ZLUndoCommand(document, parent, false, false) {}

void MasterVolumeChangedCommand::SetNewVolume(float volume) {
    new_volume_ = volume;
    setText(DecibelText(QObject::tr("设置整体响度："), volume));
}

void MasterVolumeChangedCommand::Apply(float volume) {
    if (auto work = document().work()) {
        work->master().set_volume(volume);
    }
    // Told even when no work is open and nothing was set.
    document().Tell({ModelNotice::What::kMasterVolumeChanged});
}

}  // namespace zerlin
