/*
 * Adds a pattern to a track or removes it, with one flag deciding which of the two is redo and
 * which is undo. Remove notes the pattern's index and Add uses it, so a pattern taken out of the
 * middle returns to its place.
 */
#include "edit/command/pattern_changed_command.h"

#include "common/log_line.h"
#include "document/document.h"
#include "works/bean/pattern_track.h"

namespace zerlin {

PatternChangedCommand::PatternChangedCommand(Document& document, std::shared_ptr<Track> track,
                                             std::shared_ptr<Pattern> pattern, QUndoCommand* parent)
    : PatternCommand(document, std::move(pattern), parent, true), track_(std::move(track)) {}

void PatternChangedCommand::ApplyRedo() {
    is_delete_ ? Remove() : Add();
}

void PatternChangedCommand::ApplyUndo() {
    is_delete_ ? Add() : Remove();
}

void PatternChangedCommand::Add() {
    auto pattern_track = std::dynamic_pointer_cast<PatternTrack>(track_);
    if (!pattern_track) {
        ZL_LOG_WARNING("LOG_CAT_WORK") << "pattern change on a track without patterns, ignored";
        return;
    }
    // A negative index means no known place, so the pattern goes in through AddPattern.
    if (index_ < 0) {
        pattern_track->AddPattern(pattern());
    } else {
        pattern_track->InsertPattern(index_, pattern());
    }
    document().Tell({ModelNotice::What::kPatternAdded, track_, pattern(), nullptr});
}

void PatternChangedCommand::Remove() {
    auto pattern_track = std::dynamic_pointer_cast<PatternTrack>(track_);
    if (!pattern_track) {
        ZL_LOG_WARNING("LOG_CAT_WORK") << "pattern change on a track without patterns, ignored";
        return;
    }
    // Must be read before the removal, while the track still holds the pattern. A pattern deleted
    // from index 2 is inserted at 2 on undo.
    index_ = pattern_track->GetPatternIndex(pattern());
    pattern_track->RemovePattern(pattern());
    document().Tell({ModelNotice::What::kPatternRemoved, track_, pattern(), nullptr});
}

}  // namespace zerlin
