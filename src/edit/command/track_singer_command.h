#pragma once
#include <QString>

#include <utility>

#include "edit/command/internal/track_command.h"

namespace zerlin {

/// A singing track's singer, handed to all its patterns; pauses playback and re-renders once current. The builder assigns both values. GUI thread only.
class TrackSingerCommand final : public TrackCommand {
public:
    TrackSingerCommand(Document& document, std::shared_ptr<Track> track, QUndoCommand* parent = nullptr);

    QString old_singer_id;
    QString new_singer_id;

protected:
    void ApplyRedo() override { Apply(new_singer_id); }
    void ApplyUndo() override { Apply(old_singer_id); }

private:
    void Apply(const QString& value);
};

}  // namespace zerlin
