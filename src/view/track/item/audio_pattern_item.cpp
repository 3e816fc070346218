#include "view/track/item/audio_pattern_item.h"

#include "center/user_work_center.h"
#include "works/bean/audio_pattern.h"
#include "works/bean/work.h"

namespace zerlin {

std::shared_ptr<AudioPattern> AudioPatternItem::GetAudioPattern() const {
    return std::dynamic_pointer_cast<AudioPattern>(GetPattern());
}

int AudioPatternItem::SecondToTick(double seconds, int fallback) const {
    const auto work = UserWorkCenter::GetInstance()->GetCurrentWork();
    return work ? work->SecondToTick(seconds) : fallback;
}

int AudioPatternItem::ModelRealPos() const {
    const auto pattern = GetAudioPattern();
    return SecondToTick(pattern->real_pos_seconds(), pattern->real_pos());
}

int AudioPatternItem::ModelPlayPos() const {
    const auto pattern = GetAudioPattern();
    const double start = pattern->real_pos_seconds();
    return SecondToTick(start + pattern->play_pos_seconds(), pattern->real_pos() + pattern->play_pos()) -
           SecondToTick(start, pattern->real_pos());
}

int AudioPatternItem::ModelLength() const {
    const auto pattern = GetAudioPattern();
    const double window = pattern->real_pos_seconds() + pattern->play_pos_seconds();
    return SecondToTick(window + pattern->play_dur_seconds(),
                        pattern->real_pos() + pattern->play_pos() + pattern->play_dur()) -
           SecondToTick(window, pattern->real_pos() + pattern->play_pos());
}

}  // namespace zerlin
