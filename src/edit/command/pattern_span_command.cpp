/*
 * Widens a singing pattern so that a tick range fits, and puts the wider or the former span into
 * the model. SpanOf reads the current values, Covering works out new ones without touching the
 * pattern, and Apply writes either set.
 */
#include "edit/command/pattern_span_command.h"

#include <QObject>

#include <algorithm>

#include "document/document.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/work.h"

namespace zerlin {

PatternSpanCommand::Span PatternSpanCommand::SpanOf(const Pattern& pattern) {
    return {pattern.real_dur(), pattern.play_pos(), pattern.play_dur()};
}

PatternSpanCommand::Span PatternSpanCommand::Covering(Span span, int start, int end) {
    // Taken before play_pos moves, as the length follows from it: play_pos 480 and play_dur 960
    // with [240, 1920) give end 1920, then play_pos 240 and play_dur 1680.
    const int play_end = std::max(span.play_pos + span.play_dur, end);
    // A start below 0 becomes 0, and one past play_pos leaves it alone. std::clamp needs play_pos
    // to be at least 0.
    span.play_pos = std::clamp(start, 0, span.play_pos);
    span.play_dur = play_end - span.play_pos;
    span.real_dur = std::max(span.real_dur, play_end);
    return span;
}

PatternSpanCommand::PatternSpanCommand(Document& document, const SingPatternRef& where, Span old_span, Span new_span,
                                       QUndoCommand* parent)
    : PianoUndoCommand(document, where, parent), old_(old_span), new_(new_span) {
    setText(QObject::tr("扩展分片"));
}

void PatternSpanCommand::Apply(const Span& span) {
    const auto& sing = pattern();
    sing->set_real_dur(span.real_dur);  // resizes the curves with it
    sing->set_play_pos(span.play_pos);
    sing->set_play_dur(span.play_dur);
    if (const auto work = document().work()) {
        work->UpdatePatternTonics(sing, false);
    }
    // Which notes lie inside the played window changed: they are checked again with the group.
    NotesChanged();
    document().Tell({ModelNotice::What::kPatternSpanChanged, nullptr, sing, nullptr});
}

}  // namespace zerlin
