#include "view/undo/command/internal/track_cmd.h"

#include <utility>

#include "view/track/track_state.h"

namespace zerlin {

TrackCmd::TrackCmd(TrackState* controller, std::shared_ptr<Track> track, QUndoCommand* parent, bool need_reset_ai,
                   bool need_reset_play)
    : ZLUndoCmd(parent, need_reset_ai, need_reset_play), controller_(controller), track_(std::move(track)) {}

void TrackCmd::NotifyParamsUpdate() const {
    emit controller_->SnTrackParamsUpdate(track_);
}

void TrackCmd::RepaintScene() const {
    controller_->UpdateScene();
}

QString TextWithValue(const QString& prefix, float value) {
    return prefix + QString::number(double(value), 'g', 6);
}

}  // namespace zerlin
