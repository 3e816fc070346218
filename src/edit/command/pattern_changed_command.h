#pragma once
#include <utility>

#include "edit/command/internal/pattern_command.h"

namespace zerlin {

class Track;

/// Adds a pattern to a track, or with SetDelete(true) removes it; the very pattern object (with
/// its notes and curves) comes back on undo, at the place in the track's list it left. GUI thread
/// only.
class PatternChangedCommand final : public PatternCommand {
public:
    PatternChangedCommand(Document& document, std::shared_ptr<Track> track, std::shared_ptr<Pattern> pattern,
                          QUndoCommand* parent = nullptr);

    void SetDelete(bool is_delete) { is_delete_ = is_delete; }

protected:
    void ApplyRedo() override;
    void ApplyUndo() override;

private:
    void Add();
    void Remove();

    std::shared_ptr<Track> track_;
    bool is_delete_ = false;
    int index_ = -1;  // where it was taken out; -1 before that: appended
};

}  // namespace zerlin
