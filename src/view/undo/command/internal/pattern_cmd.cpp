/*
 * Holds the controller and pattern for derived commands; the AI reset is their choice, while the
 * play reset is always off.
 */
#include "view/undo/command/internal/pattern_cmd.h"

#include <utility>

#include "view/track/track_state.h"

namespace zerlin {

PatternCmd::PatternCmd(TrackState* controller, std::shared_ptr<Pattern> pattern, QUndoCommand* parent,
                       bool need_reset_ai)
    : ZLUndoCmd(parent, need_reset_ai, false), controller_(controller), pattern_(std::move(pattern)) {}

void PatternCmd::RepaintScene() const {
    controller_->UpdateScene();
}

}  // namespace zerlin
