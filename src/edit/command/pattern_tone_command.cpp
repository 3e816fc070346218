/*
 * Sets an audio pattern's pitch shift and sends a change notice with the kPatternSound flag.
 */
#include "edit/command/pattern_tone_command.h"

#include "works/bean/audio_pattern.h"

namespace zerlin {

// The base is built first and gets a copy of the pointer; only then is it moved into
// audio_pattern_.
PatternToneCommand::PatternToneCommand(Document& document, std::shared_ptr<AudioPattern> pattern, QUndoCommand* parent)
    : PatternCommand(document, pattern, parent, false), audio_pattern_(std::move(pattern)) {}

void PatternToneCommand::Apply(float semitones) {
    audio_pattern_->set_rising_falling_tone(semitones);
    Tell(ModelNotice::What::kPatternChanged, ModelNotice::kPatternSound);
}

}  // namespace zerlin
