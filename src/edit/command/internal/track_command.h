#pragma once
#include <QString>

#include <memory>

#include "document/model_notice.h"
#include "edit/zl_undo_command.h"

namespace zerlin {

class Track;

/// What most track commands share: the track they change. GUI thread only.
class TrackCommand : public ZLUndoCommand {
public:
    const std::shared_ptr<Track>& track() const { return track_; }

protected:
    TrackCommand(Document& document, std::shared_ptr<Track> track, QUndoCommand* parent, bool need_reset_ai,
                 bool need_reset_play);

    /// Tells a notice about the track (kTrackChanged: its header and the scene show its new values;
    /// `sound` says which values the engine plays changed).
    void Tell(ModelNotice::What what = ModelNotice::What::kTrackChanged, int index = -1,
              unsigned sound = ModelNotice::kNoSound) const;

private:
    std::shared_ptr<Track> track_;
};

/// A history text with a level: the prefix, the level with one decimal and "dB".
QString DecibelText(const QString& prefix, float db);
/// A history text with a pan (-10 left to 10 right): the side and the amount with one decimal, or
/// the centre.
QString PanText(const QString& prefix, float pan);

}  // namespace zerlin
