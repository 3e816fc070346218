/*
 * Writes the old or the new colour to the track and sends the base command's default notice, on
 * redo and undo alike.
 */
#include "edit/command/track_color_command.h"

#include <QObject>

#include "works/bean/track.h"

namespace zerlin {

TrackColorCommand::TrackColorCommand(Document& document, std::shared_ptr<Track> track, QUndoCommand* parent)
    : TrackCommand(document, std::move(track), parent, false, false) {
    setText(QObject::tr("设置轨道颜色"));
}

void TrackColorCommand::Apply(const QString& value) {
    track()->set_color(value);
    Tell();
}

}  // namespace zerlin
