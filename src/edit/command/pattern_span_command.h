#pragma once
#include "edit/command/piano_undo_command.h"

namespace zerlin {

class Pattern;

/// The open pattern's real length and played window (ticks from its start), widened so that a
/// note drawn past them sounds; undo gives the old ones back. The arrangement follows the
/// kPatternSpanChanged notice. GUI thread only.
class PatternSpanCommand final : public PianoUndoCommand {
public:
    struct Span {
        int real_dur = 0;
        int play_pos = 0;
        int play_dur = 0;
        bool operator==(const Span&) const = default;
    };

    /// The open pattern's span now.
    static Span SpanOf(const Pattern& pattern);
    /// The smallest span holding `span` and the ticks [start, end) of the pattern.
    static Span Covering(Span span, int start, int end);

    PatternSpanCommand(Document& document, const SingPatternRef& where, Span old_span, Span new_span,
                       QUndoCommand* parent);

protected:
    void RedoNote() override { Apply(new_); }
    void UndoNote() override { Apply(old_); }

private:
    void Apply(const Span& span);

    Span old_;
    Span new_;
};

}  // namespace zerlin
