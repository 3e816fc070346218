/*
 * Holds the pattern a command changes and sends its notices through the static ModelNotices::Tell,
 * so no document has to be passed in.
 */
#include "edit/command/internal/pattern_cmd.h"

#include <utility>

namespace zerlin {

PatternCmd::PatternCmd(std::shared_ptr<Pattern> pattern, QUndoCommand* parent, bool need_reset_ai)
    : ZLUndoCmd(parent, need_reset_ai, false), pattern_(std::move(pattern)) {}

void PatternCmd::Tell(ModelNotice::What what, unsigned sound) const {
    ModelNotice notice(what, nullptr, pattern_, nullptr);
    notice.sound = sound;
    ModelNotices::Tell(notice);
}

}  // namespace zerlin
