/*
 * Compares the current fragment map with the next one in two passes: the first finds the keys
 * without an equal and resets their fragments, the second removes them.
 */
#include "models/rendering/steps/wr_cleaning_step.h"

#include "common/log_line.h"

namespace zerlin {

void WRCleaningStep::CleaningPatternGroup(WRFragmentMap* fragments, const WRFragmentMap& next) const {
    QList<PatternID> gone;
    for (auto it = fragments->begin(); it != fragments->end(); ++it) {
        // Full equality: a pattern moved to another track or engine pattern is a different one.
        bool kept = false;
        for (auto n = next.cbegin(); n != next.cend() && !kept; ++n) {
            kept = n.key() == it.key();
        }
        if (kept) {
            continue;
        }
        for (const WRFragmentPtr& fragment : it.value()) {
            // Fragments are shared, so a running set may still hold one after its key is gone.
            fragment->set_has_base_metadata(false);
            fragment->set_has_addition_metadata(false);
            fragment->set_has_audio(false);
        }
        gone.append(it.key());
    }
    // Removing inside the loop above would invalidate its iterator.
    for (const PatternID& key : gone) {
        ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "Pattern " << key.pattern_ptr_id() << " 已不存在，开始抹除所有Fragment";
        fragments->remove(key);
    }
}

}  // namespace zerlin
