/*
 * Copies a stored curve segment into the pattern at a fixed start tick, the new one for redo and
 * the old one for undo. The old segment has to cover the ticks the new one writes, because undo
 * has no other record of them.
 */
#include "edit/command/params/segment_command.h"

#include <QObject>
#include <utility>

#include "document/document.h"
#include "works/bean/curve_container.h"
#include "works/bean/sing_pattern.h"

namespace zerlin {

SegmentCommand::SegmentCommand(Document& document, std::shared_ptr<SingPattern> pattern,
                               std::shared_ptr<CurveContainer> old_segment, std::shared_ptr<CurveContainer> new_segment,
                               int start_tick, QUndoCommand* parent)
    : ZLUndoCommand(document, parent, true, false),
      pattern_(std::move(pattern)),
      old_segment_(std::move(old_segment)),
      new_segment_(std::move(new_segment)),
      start_tick_(start_tick) {
    setText(QObject::tr("编辑曲线"));
}

void SegmentCommand::ApplyRedo() { Write(new_segment_); }

void SegmentCommand::ApplyUndo() { Write(old_segment_); }

void SegmentCommand::Write(const std::shared_ptr<CurveContainer>& segment) {
    // With either pointer null nothing is written, so no change is told.
    if (segment && pattern_) {
        pattern_->curves()->CopySegment(segment, start_tick_);
        document().Tell({ModelNotice::What::kCurvesChanged, nullptr, pattern_, nullptr});
    }
}

}  // namespace zerlin
