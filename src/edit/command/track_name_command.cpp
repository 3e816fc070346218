/*
 * Renames the track on redo and gives it the earlier name on undo, telling of the change after
 * each write.
 */
#include "edit/command/track_name_command.h"

#include <QObject>

#include "works/bean/track.h"

namespace zerlin {

TrackNameCommand::TrackNameCommand(Document& document, std::shared_ptr<Track> track, QUndoCommand* parent)
    : TrackCommand(document, std::move(track), parent, false, false) {
    setText(QObject::tr("修改轨道名称"));
}

void TrackNameCommand::Apply(const QString& value) {
    track()->set_name(value);
    Tell();
}

}  // namespace zerlin
