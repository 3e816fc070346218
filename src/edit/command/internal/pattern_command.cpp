#include "edit/command/internal/pattern_command.h"

#include <utility>

namespace zerlin {

PatternCommand::PatternCommand(std::shared_ptr<Pattern> pattern, QUndoCommand* parent, bool need_reset_ai)
    : ZLUndoCommand(parent, need_reset_ai, false), pattern_(std::move(pattern)) {}

void PatternCommand::Tell(ModelNotice::What what, unsigned sound) const {
    ModelNotice notice(what, nullptr, pattern_, nullptr);
    notice.sound = sound;
    ModelNotices::Tell(notice);
}

}  // namespace zerlin
