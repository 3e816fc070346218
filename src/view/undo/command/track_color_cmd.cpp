/*
 * Writes a colour to the track, then repaints the scene and announces the change, so both follow
 * the new value.
 */
#include "view/undo/command/track_color_cmd.h"

#include <QObject>

#include "works/bean/track.h"

namespace zerlin {

TrackColorCmd::TrackColorCmd(TrackState* controller, std::shared_ptr<Track> track, QUndoCommand* parent)
    : TrackCmd(controller, std::move(track), parent, false, false) {
    setText(QObject::tr("设置轨道颜色"));
}

void TrackColorCmd::Apply(const QString& value) {
    track()->set_color(value);
    RepaintScene();
    NotifyParamsUpdate();
}

}  // namespace zerlin
