#include "edit/command/params/curve_edit_command.h"

#include <QObject>


#include <algorithm>
#include <utility>

#include "document/document.h"
#include "works/bean/curve_container.h"
#include "works/bean/sing_pattern.h"

namespace zerlin {

CurveEditCommand::CurveEditCommand(Document& document, std::shared_ptr<SingPattern> pattern, int start_tick,
                                   int curve_type, QList<float> old_values, QList<float> new_values,
                                   QUndoCommand* parent)
    : ZLUndoCommand(document, parent, true, false),
      start_tick_(start_tick),
      curve_type_(curve_type),
      new_values_(std::move(new_values)),
      old_values_(std::move(old_values)),
      pattern_(std::move(pattern)) {
    // Named after the curve the stroke changed.
    switch (curve_type_) {
        case 1: setText(QObject::tr("编辑力度曲线")); break;
        case 2: setText(QObject::tr("编辑音量曲线")); break;
        default: setText(QObject::tr("编辑音高线")); break;
    }
}

void CurveEditCommand::ApplyRedo() {
    if (!pattern_ || pattern_->real_dur() < start_tick_) {
        return;
    }
    // The curve holds real_dur + 1 ticks and the pen can write the last one: keep it.
    const int count = std::min<int>(static_cast<int>(new_values_.size()), pattern_->real_dur() - start_tick_ + 1);
    // Every run is applied, however short: the stroke that built the command already wrote it,
    // so skipping it here would lose the edit after an undo and redo.
    Write(new_values_, count);
    Refresh();
}

void CurveEditCommand::ApplyUndo() {
    if (!pattern_) {
        return;
    }
    Write(old_values_, static_cast<int>(old_values_.size()));
    Refresh();
}

void CurveEditCommand::Write(const QList<float>& values, int count) {
    if (curve_type_ < 0 || curve_type_ >= CurveContainer::kCurveCount) {
        return;
    }
    QList<float>& curve = pattern_->GetCurve(curve_type_);
    // The pattern may have shrunk since the values were taken: never write past its curve.
    const int first = std::max(0, -start_tick_);
    const int last = std::min<int>(count, static_cast<int>(curve.size()) - start_tick_);
    for (int i = first; i < last; ++i) {
        curve[start_tick_ + i] = values[i];
    }
}

void CurveEditCommand::Refresh() const {
    document().Tell({ModelNotice::What::kCurvesChanged, nullptr, pattern_, nullptr});
}

}  // namespace zerlin
