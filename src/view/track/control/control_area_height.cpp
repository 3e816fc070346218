/*
 * Adds up the lane band's height from the settings on each call, keeping no copy of it.
 */
#include "view/track/control/control_area_height.h"

#include "models/model_provider.h"

namespace zerlin {

int GetControlAreaHeight(bool force) {
    ModelProvider* settings = ModelProvider::GetInstance();
    if (!force && !settings->GetSettingBool("preferences", "preferences_control_area", false)) {
        return 0;
    }
    // 2 px on top plus four lanes of 32; two hidden lanes leave 66.
    int height = 130;
    for (const char* lane : {"preferences_mark_track", "preferences_tempo_track", "preferences_beat_track",
                             "preferences_tone_track"}) {
        if (!settings->GetSettingBool("preferences", lane, true)) {
            height -= 32;
        }
    }
    return height;
}

}  // namespace zerlin
