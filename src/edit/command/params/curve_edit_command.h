#pragma once
#include <QList>

#include <memory>
#include <vector>

#include "edit/zl_undo_command.h"

namespace zerlin {

class SingPattern;
class Work;

/// A run of per-tick values of one curve (0 pitch, 1 energy, 2 volume) of a singing pattern,
/// from a pattern-relative start tick. Its notice brings a volume edit to the engine through the
/// audio bridge, so playback follows it before the next rendering. GUI thread only.
class CurveEditCommand final : public ZLUndoCommand {
public:
    /// Each change is told as kCurvesChanged of the pattern.
    CurveEditCommand(Document& document, std::shared_ptr<SingPattern> pattern, int start_tick, int curve_type,
                     QList<float> old_values, QList<float> new_values, QUndoCommand* parent = nullptr);

    int start_tick() const { return start_tick_; }
    int curve_type() const { return curve_type_; }
    const QList<float>& new_values() const { return new_values_; }
    const QList<float>& old_values() const { return old_values_; }

protected:
    void ApplyRedo() override;
    void ApplyUndo() override;

private:
    void Write(const QList<float>& values, int count);
    void Refresh() const;

    int start_tick_;
    int curve_type_;
    QList<float> new_values_;
    QList<float> old_values_;
    std::shared_ptr<SingPattern> pattern_;
};

}  // namespace zerlin
