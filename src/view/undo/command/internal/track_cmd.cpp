/*
 * Gives track commands their notify and repaint calls on the track state, and builds the history
 * texts for levels and pans.
 */
#include "view/undo/command/internal/track_cmd.h"

#include <QObject>

#include <cmath>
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

QString DecibelText(const QString& prefix, float db) {
    return prefix + QString::number(double(db), 'f', 1) + QStringLiteral(" dB");
}

QString PanText(const QString& prefix, float pan) {
    // Rounded before the centre test, so a pan that would print as 0.0 reads as centre: -0.04
    // becomes 0, while -0.26 becomes left 0.3.
    const double amount = std::round(std::abs(double(pan)) * 10.0) / 10.0;
    if (amount == 0.0) {
        return prefix + QObject::tr("居中");
    }
    return prefix + (pan < 0 ? QObject::tr("左 ") : QObject::tr("右 ")) + QString::number(amount, 'f', 1);
}

}  // namespace zerlin
