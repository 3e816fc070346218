#include "view/undo/command/track_changed_cmd.h"

#include <QObject>

#include "audio/audio_bridge.h"
#include "center/user_work_center.h"
#include "view/track/track_state.h"
#include "works/bean/work.h"

namespace zerlin {

void TrackChangedCmd::SetChange(bool is_delete, int index) {
    is_delete_ = is_delete;
    index_ = index;
    setText(is_delete ? QObject::tr("删除轨道") : QObject::tr("添加轨道"));
}

void TrackChangedCmd::ApplyRedo() {
    is_delete_ ? Remove() : Insert();
}

void TrackChangedCmd::ApplyUndo() {
    is_delete_ ? Insert() : Remove();
}

// The engine track is made after the model holds the track and dropped before the model lets
// it go; the scene items come last both ways.
void TrackChangedCmd::Insert() {
    if (auto work = UserWorkCenter::GetInstance()->GetCurrentWork()) {
        work->InsertTrack(index_, track());
    }
    emit controller()->AddSingerToList(index_, track());
    AudioBridge::GetInstance()->AddTrack(track(), true);
    controller()->SyncTrackToScene(track(), false);
}

void TrackChangedCmd::Remove() {
    emit controller()->RemoveSingerToList(index_, track());
    AudioBridge::GetInstance()->RemoveTrack(track());
    if (auto work = UserWorkCenter::GetInstance()->GetCurrentWork()) {
        work->RemoveTrack(track());
    }
    controller()->SyncTrackToScene(track(), true);
}

}  // namespace zerlin
