#include "edit/command/track_changed_command.h"

#include <QObject>

#include "audio/audio_bridge.h"
#include "center/user_work_center.h"
#include "works/bean/work.h"

namespace zerlin {

void TrackChangedCommand::SetChange(bool is_delete, int index) {
    is_delete_ = is_delete;
    index_ = index;
    setText(is_delete ? QObject::tr("删除轨道") : QObject::tr("添加轨道"));
}

void TrackChangedCommand::ApplyRedo() {
    is_delete_ ? Remove() : Insert();
}

void TrackChangedCommand::ApplyUndo() {
    is_delete_ ? Insert() : Remove();
}

// The engine track is made after the model holds the track and dropped before the model lets
// it go; the notice (the header row and the scene items) comes last both ways.
void TrackChangedCommand::Insert() {
    if (auto work = UserWorkCenter::GetInstance()->GetCurrentWork()) {
        work->InsertTrack(index_, track());
    }
    AudioBridge::GetInstance()->AddTrack(track(), true);
    Tell(ModelNotice::What::kTrackAdded, index_);
}

void TrackChangedCommand::Remove() {
    AudioBridge::GetInstance()->RemoveTrack(track());
    if (auto work = UserWorkCenter::GetInstance()->GetCurrentWork()) {
        work->RemoveTrack(track());
    }
    Tell(ModelNotice::What::kTrackRemoved, index_);
}

}  // namespace zerlin
