/*
 * Resets the rendering state in one go. A task that finishes afterwards finds its fragment no
 * longer listed, so WRDeliveryStep applies nothing.
 */
#include "models/rendering/steps/wr_release_step.h"

#include "audio/sdk/audio_sdk.h"
#include "models/rendering/rendering_environment.h"
#include "models/rendering/rendering_result_cache.h"

namespace zerlin {

void WRReleaseStep::Release(WRFragmentMap* fragments, WRWaitingQueues* waiting, WRRunningSets* running,
                            RenderingResultCache* cache) const {
    cache->Clear();
    for (WRWaitingQueue& queue : *waiting) {
        queue.clear();
    }
    for (WRRunningSet& set : *running) {
        set.clear();
    }
    fragments->clear();
    // -1 for both track and pattern selects everything.
    audio::sdk::clearFragments(-1, -1);
    CurrentRenderingEnvironment().ResetRecordCounter();
}

}  // namespace zerlin
