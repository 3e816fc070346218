#include "edit/command/track_pan_command.h"

#include <QObject>

#include "audio/audio_bridge.h"
#include "works/bean/track.h"

namespace zerlin {

void TrackPanCommand::SetNewPan(float pan) {
    new_pan_ = pan;
    setText(PanText(QObject::tr("设置声相："), pan));
}

void TrackPanCommand::Apply(float pan) {
    track()->set_pan(pan);
    AudioBridge::GetInstance()->ModifyVolumeAndPan(track());
    Tell();
}

}  // namespace zerlin
