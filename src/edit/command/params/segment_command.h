#pragma once
#include <memory>

#include "edit/zl_undo_command.h"

namespace zerlin {

class CurveContainer;
class SingPattern;

/// Writes a run of all three curves of a singing pattern at a tick: the new segment on redo, the
/// old one on undo (either may be null, which leaves that direction alone). Each write is told as
/// kCurvesChanged of the pattern. GUI thread only.
class SegmentCommand final : public ZLUndoCommand {
public:
    SegmentCommand(Document& document, std::shared_ptr<SingPattern> pattern,
                   std::shared_ptr<CurveContainer> old_segment, std::shared_ptr<CurveContainer> new_segment,
                   int start_tick, QUndoCommand* parent = nullptr);

protected:
    void ApplyRedo() override;
    void ApplyUndo() override;

private:
    void Write(const std::shared_ptr<CurveContainer>& segment);

    std::shared_ptr<SingPattern> pattern_;
    std::shared_ptr<CurveContainer> old_segment_;
    std::shared_ptr<CurveContainer> new_segment_;
    int start_tick_;
};

}  // namespace zerlin
