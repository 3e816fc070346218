/*
 * Holds the pattern a command changes, keeping it alive as long as the command, and tells notices
 * about it directly to the command's own document.
 */
#include "edit/command/internal/pattern_command.h"

#include <utility>

#include "document/document.h"

namespace zerlin {

PatternCommand::PatternCommand(Document& document, std::shared_ptr<Pattern> pattern, QUndoCommand* parent,
                               bool need_reset_ai)
    : ZLUndoCommand(document, parent, need_reset_ai, false), pattern_(std::move(pattern)) {}

void PatternCommand::Tell(ModelNotice::What what, unsigned sound) const {
    // The track stays null, so listeners must work from the pattern alone.
    ModelNotice notice(what, nullptr, pattern_, nullptr);
    notice.sound = sound;
    document().Tell(notice);
}

}  // namespace zerlin
