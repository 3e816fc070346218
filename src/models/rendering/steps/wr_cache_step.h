#pragma once
#include <cstdint>
#include <memory>
#include <mutex>

#include "models/rendering/wr_types.h"

namespace audio {
class Fragment;
}

namespace zerlin {

class RenderingResultCache;
class Work;

/// A fragment's audio decoded ahead of FetchCache, with the answers it was decoded from: it is
/// handed over only while the fragment still holds those same answers.
struct CachedAudio {
    std::shared_ptr<audio::Fragment> audio;
    const void* metadata_reply = nullptr;
    const void* wave_reply = nullptr;
    int32_t sample_rate = 0;
};

/// Fills a fragment's missing answers from the result cache, applies them to the work and hands a
/// fragment that thereby becomes complete to the audio engine. Provider thread, with the model
/// lock (shared) and the provider mutex held.
class WRCacheStep final {
public:
    /// `failure_code` becomes 11 when the audio engine refuses the fragment's audio (the fragment
    /// then stays without audio); otherwise it is left as it was. `work` is the open work the
    /// caller locked (null: nothing is applied to a work).
    /// `decoded`: the fragment's audio from DecodeCachedAudio, handed over instead of decoding here
    /// under the locks when it still matches the fragment (otherwise decoded here as before).
    void FetchCache(RenderingResultCache& cache, const WRFragmentPtr& fragment, quint64 cache_id, int& failure_code,
                    const std::shared_ptr<Work>& work, CachedAudio decoded = {}) const;

    /// For a fragment no other thread sees yet (fresh from the split): gives it its ids and the
    /// answers the cache holds (read under `cache_mutex`, the cache's guard) and, when the cache
    /// holds the whole fragment, decodes its audio with no lock held — a long pattern brought back
    /// by an undo would otherwise be decoded while the editor waits for the model lock. Null when
    /// the cache lacks a part or the audio decodes to nothing.
    CachedAudio DecodeCachedAudio(RenderingResultCache& cache, std::mutex& cache_mutex, FragmentFeature& fragment,
                                  int32_t sample_rate) const;
};

/// The metadata reply (rap or base), addition metadata reply and wave reply are all present.
bool IsFragmentComplete(const FragmentFeature& fragment);

}  // namespace zerlin
