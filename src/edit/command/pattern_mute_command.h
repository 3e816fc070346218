/*
 * Keeps the mute state from before and after an edit and hands one of them to the shared Apply.
 * Both start as false, so a state that is never set counts as not muted.
 */
#pragma once
#include <utility>

#include "edit/command/internal/pattern_command.h"

namespace zerlin {

/// A pattern's mute switch. GUI thread only.
class PatternMuteCommand final : public PatternCommand {
public:
    PatternMuteCommand(Document& document, std::shared_ptr<Pattern> pattern, QUndoCommand* parent = nullptr)
        : PatternCommand(document, std::move(pattern), parent, false) {}

    void SetOldMute(bool mute) { old_mute_ = mute; }
    void SetNewMute(bool mute) { new_mute_ = mute; }

protected:
    void ApplyRedo() override { Apply(new_mute_); }
    void ApplyUndo() override { Apply(old_mute_); }

private:
    void Apply(bool mute);

    bool old_mute_ = false;
    bool new_mute_ = false;
};

}  // namespace zerlin
