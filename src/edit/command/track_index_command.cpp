#include "edit/command/track_index_command.h"

#include <QObject>

#include "document/document.h"
#include "works/bean/work.h"

namespace zerlin {

TrackIndexCommand::TrackIndexCommand(Document& document, QUndoCommand* parent)
    : ZLUndoCommand(document, parent, true, true) {
    setText(QObject::tr("调整轨道顺序"));
}

void TrackIndexCommand::Move(int from, int to) {
    auto work = document().work();
    if (!work) {
        return;
    }
    // An index outside the list (already logged by the work) would lose the track or move the
    // wrong one; leave the list and the headers as they are.
    if (to < 0 || to >= work->GetTrackCount()) {
        return;
    }
    auto track = work->TakeTrack(from);
    if (!track) {
        return;
    }
    work->InsertTrack(to, track);
    document().Tell({ModelNotice::What::kTrackMoved, track, nullptr, nullptr, from, to});
}

}  // namespace zerlin
