#pragma once
#include "models/rendering/wr_types.h"

namespace zerlin {

class RenderingResultCache;

/// Drops every queue, the fragment map, the cache and every rendered fragment in the audio engine.
/// Stateless; called by the release and server-change handlers with the provider mutex held.
class WRReleaseStep final {
public:
    void Release(WRFragmentMap* fragments, WRWaitingQueues* waiting, WRRunningSets* running,
                 RenderingResultCache* cache) const;
};

}  // namespace zerlin
