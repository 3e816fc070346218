#include "edit/command/track_reverb_command.h"

#include <QObject>

#include "common/log_line.h"
#include "works/bean/sing_track.h"

namespace zerlin {

TrackReverbCommand::TrackReverbCommand(Document& document, std::shared_ptr<Track> track, QUndoCommand* parent)
    : TrackCommand(document, std::move(track), parent, false, false) {
    setText(QObject::tr("设置轨道混响"));
}

void TrackReverbCommand::SetOldReverb(bool open, int type, float level) {
    old_open_ = open;
    old_type_ = type;
    old_level_ = level;
}

void TrackReverbCommand::SetNewReverb(bool open, int type, float level) {
    new_open_ = open;
    new_type_ = type;
    new_level_ = level;
}

void TrackReverbCommand::Apply(bool open, int type, float level) {
    auto sing_track = std::dynamic_pointer_cast<SingTrack>(track());
    if (!sing_track) {
        ZL_LOG_WARNING("LOG_CAT_WORK") << "reverb change on a track that does not sing, ignored";
        return;
    }
    sing_track->set_is_reverb_open(open);
    sing_track->set_reverb_type(type);
    sing_track->set_reverb_db(level);
    // A command that switched the reverb changes the switch, both ways; one that also changed the
    // preset or level (a preset chosen while reverb was off) changes those too.
    unsigned sound = ModelNotice::kNoSound;
    if (old_open_ != new_open_) {
        sound |= ModelNotice::kReverbSwitch;
    }
    if (old_open_ == new_open_ || old_type_ != new_type_ || old_level_ != new_level_) {
        sound |= ModelNotice::kReverb;
    }
    Tell(ModelNotice::What::kTrackChanged, -1, sound);
}

}  // namespace zerlin
