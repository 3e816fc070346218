/*
 * Keeps an audio pattern's pitch shift from before and after an edit, and applies one of them
 * through the same path.
 */
#pragma once
#include <memory>

#include "edit/command/internal/pattern_command.h"

namespace zerlin {

class AudioPattern;

/// An audio pattern's pitch shift (semitones). GUI thread only.
class PatternToneCommand final : public PatternCommand {
public:
    PatternToneCommand(Document& document, std::shared_ptr<AudioPattern> pattern, QUndoCommand* parent = nullptr);

    void SetOldShift(float semitones) { old_shift_ = semitones; }
    void SetNewShift(float semitones) { new_shift_ = semitones; }

protected:
    void ApplyRedo() override { Apply(new_shift_); }
    void ApplyUndo() override { Apply(old_shift_); }

private:
    void Apply(float semitones);

    float old_shift_ = 0;
    float new_shift_ = 0;
    // The same object the base was given, kept under its own type because set_rising_falling_tone
    // is called through AudioPattern.
    std::shared_ptr<AudioPattern> audio_pattern_;
};

}  // namespace zerlin
