/*
 * Empties the cache, the fragment map and the contents of each waiting queue and running set, then
 * clears the audio engine's fragments and resets the record counter. All four pointers must be
 * valid, as none is checked.
 */
#include "models/rendering/plugins/release/wr_release_plugin.h"

#include "audio/sdk/audio_sdk.h"
#include "center/user_work_center.h"
#include "models/rendering/rendering_result_cache.h"

namespace zerlin {

void WRReleasePlugin::Release(WRFragmentMap* fragments, WRWaitingQueues* waiting, WRRunningSets* running,
                              RenderingResultCache* cache) {
    cache->Clear();
    for (WRWaitingQueue& queue : *waiting) {
        queue.clear();
    }
    for (WRRunningSet& set : *running) {
        set.clear();
    }
    fragments->clear();
    audio::sdk::clearFragments(-1, -1);
    UserWorkCenter::GetInstance()->ResetRecordCounter();
}

}  // namespace zerlin
