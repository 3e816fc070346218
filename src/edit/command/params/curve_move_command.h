#pragma once
#include <QtGlobal>

#include <array>
#include <memory>
#include <vector>

#include "edit/zl_undo_command.h"

namespace zerlin {

class SingPattern;

/// Carries the curves of a singing pattern along with moved notes, as one child command.
/// It keeps only the old values of the ticks the moves touch (each move's old and new ticks,
/// merged into runs), and only for the curves the moves change; redo works the moved values out
/// of them afresh each time, undo writes them back. Ticks past the curves' end when the command
/// is made count as blank, so undo blanks what a lengthened pattern gained.
/// Moves that only shift pitch in place (key moves of a whole selection) keep no copy: redo
/// shifts the pitch curve, undo shifts it back, and only the few values the shift back would not
/// restore bit for bit are kept. Both ways the change is told as kCurvesChanged of the pattern.
/// GUI thread only.
class CurveMoveCommand final : public ZLUndoCommand {
public:
    /// Pattern ticks: [old_start, old_end) is cleared, then its first `count` values are written
    /// at `new_start`, pitches in 0..127 shifted by `key_delta`.
    struct Move {
        int old_start = 0;
        int old_end = 0;
        int new_start = 0;
        int count = 0;
        int key_delta = 0;
    };

    /// Adds the command for `moves` (run in their order) to `parent`; adds nothing when the
    /// moves change no curve value. Moves with an empty old range or a negative start are left out.
    static void Add(Document& document, const std::shared_ptr<SingPattern>& pattern, const std::vector<Move>& moves,
                    QUndoCommand* parent);

protected:
    void ApplyRedo() override;
    void ApplyUndo() override;

private:
    struct Run {
        int start = 0;
        int length = 0;
        qsizetype offset = 0;  // of its first value in each kept curve
    };

    /// A pitch value the shift back does not restore.
    struct Kept {
        int tick = 0;
        float value = 0;
    };

    CurveMoveCommand(Document& document, std::shared_ptr<SingPattern> pattern, std::vector<Move> moves,
                     std::vector<Run> runs, std::array<std::vector<float>, 3> old_values, QUndoCommand* parent);
    CurveMoveCommand(Document& document, std::shared_ptr<SingPattern> pattern, std::vector<Move> moves,
                     std::vector<Kept> kept, QUndoCommand* parent);
    /// Adds the shift-only form for in-place moves that do not overlap, sorted by start; adds
    /// nothing when the shift changes no value.
    static void AddShift(Document& document, const std::shared_ptr<SingPattern>& pattern, std::vector<Move> moves,
                         QUndoCommand* parent);
    /// The shift-only form's redo (`forward`) and undo; nothing when the curve is there already.
    void ShiftPitch(bool forward);
    /// The kept old value of `tick` onwards; the tick lies in a run.
    const float* OldValuesAt(int id, int tick) const;
    /// Tells the change (the engine follows a moved volume curve, the pattern is sung again).
    void Changed() const;

    std::shared_ptr<SingPattern> pattern_;
    std::vector<Move> moves_;
    std::vector<Run> runs_;
    // Per curve the old values of all runs one after another; empty for a curve left alone.
    std::array<std::vector<float>, 3> old_values_;
    // The shift-only form: whether the pitch curve holds the shifted values now (a group may be
    // redone before it is pushed, and the push redoes it again).
    bool shift_only_ = false;
    bool shifted_ = false;
    std::vector<Kept> unshiftable_;
};

}  // namespace zerlin
