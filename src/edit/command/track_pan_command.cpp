/*
 * Writes a pan value to the track and sends a notice limited to the kVolumeAndPan sound flag.
 */
#include "edit/command/track_pan_command.h"

#include <QObject>

#include "works/bean/track.h"

namespace zerlin {

void TrackPanCommand::SetNewPan(float pan) {
    new_pan_ = pan;
    setText(PanText(QObject::tr("设置声相："), pan));
}

void TrackPanCommand::Apply(float pan) {
    track()->set_pan(pan);
    Tell(ModelNotice::What::kTrackChanged, -1, ModelNotice::kVolumeAndPan);
}

}  // namespace zerlin
