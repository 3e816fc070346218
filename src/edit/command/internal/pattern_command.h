#pragma once
#include <memory>

#include "document/model_notice.h"
#include "edit/zl_undo_command.h"

namespace zerlin {

class Pattern;

/// What the pattern commands share: the pattern they change. GUI thread only.
class PatternCommand : public ZLUndoCommand {
public:
    const std::shared_ptr<Pattern>& pattern() const { return pattern_; }

protected:
    PatternCommand(Document& document, std::shared_ptr<Pattern> pattern, QUndoCommand* parent, bool need_reset_ai);

    /// Tells a notice about the pattern; `sound` says which values the engine plays changed.
    void Tell(ModelNotice::What what, unsigned sound = ModelNotice::kNoSound) const;

private:
    std::shared_ptr<Pattern> pattern_;
};

}  // namespace zerlin
