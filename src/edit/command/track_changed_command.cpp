#include "edit/command/track_changed_command.h"

#include <QObject>

#include "document/document.h"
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

// The engine hears the notice first (it makes or drops the engine track), the header row and
// the scene items after it.
void TrackChangedCommand::Insert() {
    if (auto work = document().work()) {
        work->InsertTrack(index_, track());
    }
    Tell(ModelNotice::What::kTrackAdded, index_);
}

void TrackChangedCommand::Remove() {
    if (auto work = document().work()) {
        work->RemoveTrack(track());
    }
    Tell(ModelNotice::What::kTrackRemoved, index_);
}

}  // namespace zerlin
