/*
 * Hands the work and pattern to QuantifyScore and returns its result unchanged, keeping no state
 * between calls.
 */
#include "models/rendering/plugins/quantified/wr_quantified_plugin.h"

#include "ai/engine/score_util.h"

namespace zerlin {

std::shared_ptr<QuantifiedScore> WRQuantifiedPlugin::Quantify(const std::shared_ptr<Work>& work,
                                                              const std::shared_ptr<SingPattern>& pattern) const {
    return QuantifyScore(work, pattern);
}

}  // namespace zerlin
