#pragma once
#include <QString>

#include <utility>

#include "edit/command/internal/track_command.h"

namespace zerlin {

/// A track's name. The builder assigns both values. GUI thread only.
class TrackNameCommand final : public TrackCommand {
public:
    TrackNameCommand(Document& document, std::shared_ptr<Track> track, QUndoCommand* parent = nullptr);

    QString old_name;
    QString new_name;

protected:
    void ApplyRedo() override { Apply(new_name); }
    void ApplyUndo() override { Apply(old_name); }

private:
    void Apply(const QString& value);
};

}  // namespace zerlin
