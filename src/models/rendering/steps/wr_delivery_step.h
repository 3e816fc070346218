#pragma once
#include <memory>
#include <optional>

#include "models/rendering/wr_types.h"

namespace audio {
class Fragment;
}

namespace zerlin {

class RenderingResultCache;
class Work;
struct WRFailureRecord;

/// Hands a fragment whose remote calls all succeeded to the work, the result cache and (singing
/// tasks) the audio engine. Runs on a pool thread; the caller holds the model lock (shared) on
/// `work`, then the provider mutex.
class WRDeliveryStep final {
public:
    /// Applies nothing unless a fragment with f's hash id is still listed under its pattern and f is
    /// still running. A listed object other than f (same content, re-split) gets f's answers too, so
    /// the next request does not hand the same audio over again. Audio the engine does not accept
    /// writes code 11 into `failure`, leaves has_audio clear and caches no wave. `work` may be null
    /// (no open work): nothing is applied to a work then. `decoded` is f's audio as
    /// DecodeFragmentAudio made it before the caller took its locks; without it the wave is
    /// decoded here, under them.
    void Delivery(int task_type, WRFragmentMap* fragments, WRWaitingQueue* waiting, WRRunningSet* running,
                  RenderingResultCache* cache, const WRFragmentPtr& fragment, WRFailureRecord* failure,
                  const std::shared_ptr<Work>& work,
                  std::optional<std::shared_ptr<audio::Fragment>> decoded = std::nullopt);
};

}  // namespace zerlin
