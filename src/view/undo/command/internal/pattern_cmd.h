#pragma once
#include <memory>

#include "view/undo/zl_undo_cmd.h"

namespace zerlin {

class Pattern;
class TrackState;

/// What the pattern commands share: the arrangement controller and the pattern they change.
/// GUI thread only.
class PatternCmd : public ZLUndoCmd {
public:
    const std::shared_ptr<Pattern>& pattern() const { return pattern_; }

protected:
    PatternCmd(TrackState* controller, std::shared_ptr<Pattern> pattern, QUndoCommand* parent, bool need_reset_ai);

    void RepaintScene() const;
    TrackState* controller() const { return controller_; }

private:
    TrackState* controller_;
    std::shared_ptr<Pattern> pattern_;
};

}  // namespace zerlin
