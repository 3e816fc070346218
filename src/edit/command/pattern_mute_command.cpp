/*
 * Writes the mute flag, then sends a change notice that carries the kPatternSound flag.
 */
#include "edit/command/pattern_mute_command.h"

#include "works/bean/pattern.h"

namespace zerlin {

void PatternMuteCommand::Apply(bool mute) {
    pattern()->set_is_mute(mute);
    Tell(ModelNotice::What::kPatternChanged, ModelNotice::kPatternSound);
}

}  // namespace zerlin
