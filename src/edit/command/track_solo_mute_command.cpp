#include "edit/command/track_solo_mute_command.h"

#include <QObject>

#include "works/bean/track.h"

namespace zerlin {

void TrackSoloMuteCommand::SetOldState(bool solo, bool mute) {
    old_solo_ = solo;
    old_mute_ = mute;
}

void TrackSoloMuteCommand::SetNewState(bool solo, bool mute) {
    new_solo_ = solo;
    new_mute_ = mute;
    // Says what the click did; a solo that also lifts a mute is a solo.
    if (solo != old_solo_) {
        setText(solo ? QObject::tr("独奏轨道") : QObject::tr("取消独奏"));
    } else if (mute != old_mute_) {
        setText(mute ? QObject::tr("静音轨道") : QObject::tr("取消静音"));
    } else {
        setText(QObject::tr("设置独奏或静音"));
    }
}

void TrackSoloMuteCommand::Apply(bool solo, bool mute) {
    track()->set_solo(solo);
    track()->set_mute(mute);
    Tell(ModelNotice::What::kTrackSoloChanged);
}

}  // namespace zerlin
