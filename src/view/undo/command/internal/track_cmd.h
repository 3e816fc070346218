#pragma once
#include <QString>

#include <memory>

#include "view/undo/zl_undo_cmd.h"

namespace zerlin {

class Track;
class TrackState;

/// What most track commands share: the arrangement controller and the track they change.
/// GUI thread only.
class TrackCmd : public ZLUndoCmd {
public:
    const std::shared_ptr<Track>& track() const { return track_; }

protected:
    TrackCmd(TrackState* controller, std::shared_ptr<Track> track, QUndoCommand* parent, bool need_reset_ai,
             bool need_reset_play);

    /// Tells the track header to show the track's new values.
    void NotifyParamsUpdate() const;
    void RepaintScene() const;

    TrackState* controller() const { return controller_; }

private:
    TrackState* controller_;
    std::shared_ptr<Track> track_;
};

/// A history text with a level: the prefix, the level with one decimal and "dB".
QString DecibelText(const QString& prefix, float db);
/// A history text with a pan (-10 left to 10 right): the side and the amount with one decimal, or
/// the centre.
QString PanText(const QString& prefix, float pan);

}  // namespace zerlin
