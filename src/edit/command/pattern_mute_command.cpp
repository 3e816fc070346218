#include "edit/command/pattern_mute_command.h"

#include "audio/audio_bridge.h"
#include "works/bean/pattern.h"

namespace zerlin {

void PatternMuteCommand::Apply(bool mute) {
    pattern()->set_is_mute(mute);
    AudioBridge::GetInstance()->ModifyPattern(pattern());
    Tell(ModelNotice::What::kPatternChanged);
}

}  // namespace zerlin
