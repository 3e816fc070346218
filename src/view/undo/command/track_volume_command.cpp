/*
 * Writes a volume to the track and then announces it; the step's label shows the new volume.
 */
#include "view/undo/command/track_volume_command.h"

#include <QObject>

#include "works/bean/track.h"

namespace zerlin {

void TrackVolumeCommand::SetNewVolume(float volume) {
    new_volume_ = volume;
    setText(TextWithValue(QObject::tr("设置响度："), volume));
}

void TrackVolumeCommand::Apply(float volume) {
    track()->set_volume(volume);
    NotifyParamsUpdate();
}

}  // namespace zerlin
