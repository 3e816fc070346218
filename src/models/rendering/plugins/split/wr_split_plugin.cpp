/*
 * Offers the two steps from score to fragments: BuildQuantifiedFragments makes the intermediate
 * list, and Split takes that list together with the score. The plugin keeps neither, so the caller
 * carries both between the calls.
 */
#include "models/rendering/plugins/split/wr_split_plugin.h"

#include "ai/engine/quantified_fragment.h"
#include "ai/engine/quantified_score.h"
#include "ai/engine/split_util.h"

namespace zerlin {

QList<std::shared_ptr<QuantifiedFragment>> WRSplitPlugin::BuildQuantifiedFragments(
    const std::shared_ptr<QuantifiedScore>& score) const {
    return QuantifiedScore::BuildFragments(score);
}

QList<WRFragmentPtr> WRSplitPlugin::Split(const std::shared_ptr<QuantifiedScore>& score,
                                          const QList<std::shared_ptr<QuantifiedFragment>>& fragments) const {
    return SplitFragments(score, fragments);
}

}  // namespace zerlin
