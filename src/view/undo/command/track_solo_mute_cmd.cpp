/*
 * Switches a track between two recorded solo and mute pairs and tells the audio engine, the views
 * and the piano module.
 */
#include "view/undo/command/track_solo_mute_cmd.h"

#include <QObject>

#include "app/services/piano_module_service.h"
#include "audio/audio_bridge.h"
#include "works/bean/track.h"

namespace zerlin {

void TrackSoloMuteCmd::SetOldState(bool solo, bool mute) {
    old_solo_ = solo;
    old_mute_ = mute;
}

void TrackSoloMuteCmd::SetNewState(bool solo, bool mute) {
    new_solo_ = solo;
    new_mute_ = mute;
    setText(QObject::tr("设置独奏或静音"));
}

void TrackSoloMuteCmd::Apply(bool solo, bool mute) {
    track()->set_solo(solo);
    track()->set_mute(mute);
    // Carries no flags itself, so both are put on the track first.
    AudioBridge::GetInstance()->ModifySoloOrMute();
    NotifyParamsUpdate();
    RepaintScene();
    emit PianoModuleService::GetInstance()->TrackSoloChanged(track());
}

}  // namespace zerlin
