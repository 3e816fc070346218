/*
 * Puts a singer into a singing track and announces it; redo and undo share Apply and differ only
 * in the id they pass. The track comes as a plain Track and is cast on each run.
 */
#include "edit/command/track_singer_command.h"

#include <QObject>

#include "common/log_line.h"
#include "works/bean/sing_track.h"

namespace zerlin {

TrackSingerCommand::TrackSingerCommand(Document& document, std::shared_ptr<Track> track, QUndoCommand* parent)
    : TrackCommand(document, std::move(track), parent, true, true) {
    setText(QObject::tr("修改轨道歌手"));
}

void TrackSingerCommand::Apply(const QString& value) {
    auto sing_track = std::dynamic_pointer_cast<SingTrack>(track());
    // A failed cast changes nothing and sends no notice.
    if (!sing_track) {
        ZL_LOG_WARNING("LOG_CAT_WORK") << "singer change on a track that does not sing, ignored";
        return;
    }
    sing_track->SetSinger(value);
    Tell(ModelNotice::What::kTrackSingerChanged);
}

}  // namespace zerlin
