#include "edit/command/internal/pattern_command.h"

#include <utility>

namespace zerlin {

PatternCmd::PatternCmd(std::shared_ptr<Pattern> pattern, QUndoCommand* parent, bool need_reset_ai)
    : ZLUndoCmd(parent, need_reset_ai, false), pattern_(std::move(pattern)) {}

void PatternCmd::Tell(ModelNotice::What what) const {
    ModelNotices::Tell({what, nullptr, pattern_, nullptr});
}

}  // namespace zerlin
