#include "edit/command/track_volume_command.h"

#include <QObject>

#include "audio/audio_bridge.h"
#include "works/bean/track.h"

namespace zerlin {

void TrackVolumeCommand::SetNewVolume(float volume) {
    new_volume_ = volume;
    setText(DecibelText(QObject::tr("设置响度："), volume));
}

void TrackVolumeCommand::Apply(float volume) {
    track()->set_volume(volume);
    AudioBridge::GetInstance()->ModifyVolumeAndPan(track());
    Tell();
}

}  // namespace zerlin
