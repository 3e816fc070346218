/*
 * Names the command after its new volume and applies either volume to the track, with a notice
 * narrowed to volume and pan.
 */
#include "edit/command/track_volume_command.h"

#include <QObject>

#include "works/bean/track.h"

namespace zerlin {

void TrackVolumeCommand::SetNewVolume(float volume) {
    new_volume_ = volume;
    setText(DecibelText(QObject::tr("设置响度："), volume));
}

void TrackVolumeCommand::Apply(float volume) {
    track()->set_volume(volume);
    Tell(ModelNotice::What::kTrackChanged, -1, ModelNotice::kVolumeAndPan);
}

}  // namespace zerlin
