#pragma once
#include <memory>

#include "models/rendering/wr_types.h"

namespace zerlin {

class RenderingResultCache;
class Work;

/// Fills a fragment's missing answers from the result cache, applies them to the work and hands a
/// fragment that thereby becomes complete to the audio engine. Provider thread, with the model
/// lock (shared) and the provider mutex held.
class WRCachedPlugin final : public WRPluginInterface {
public:
    static constexpr const char* kName = "wr_cached_plugin";

    /// `failure_code` becomes 11 when the audio engine refuses the fragment's audio (the fragment
    /// then stays without audio); otherwise it is left as it was. `work` is the open work the
    /// caller locked (null: nothing is applied to a work).
    void FetchCache(RenderingResultCache& cache, const WRFragmentPtr& fragment, quint64 cache_id, int& failure_code,
                    const std::shared_ptr<Work>& work) const;
};

/// The metadata reply (rap or base), addition metadata reply and wave reply are all present.
bool IsFragmentComplete(const FragmentFeature& fragment);

}  // namespace zerlin
