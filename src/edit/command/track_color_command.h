#pragma once
#include <QString>

#include <utility>

#include "edit/command/internal/track_command.h"

namespace zerlin {

/// A track's colour ("#RRGGBB"). The builder assigns both values. GUI thread only.
class TrackColorCommand final : public TrackCommand {
public:
    TrackColorCommand(Document& document, std::shared_ptr<Track> track, QUndoCommand* parent = nullptr);

    QString old_color;
    QString new_color;

protected:
    void ApplyRedo() override { Apply(new_color); }
    void ApplyUndo() override { Apply(old_color); }

private:
    void Apply(const QString& value);
};

}  // namespace zerlin
