/*
 * Completes a fragment step by step: each missing reply is looked up in the cache, newly available
 * metadata is applied to the work, and a complete fragment goes to the audio engine. The flags on
 * the fragment record which steps are done, so FetchCache can be called again as more replies
 * arrive.
 */
#include "models/rendering/plugins/cached/wr_cached_plugin.h"

#include "common/log_line.h"
#include "models/rendering/plugins/cached/cache_get_reply.h"
#include "models/rendering/plugins/cached/fragment_audio.h"
#include "models/rendering/rendering_error_codes.h"
#include "models/rendering/rendering_result_cache.h"
#include "works/bean/work.h"

namespace zerlin {

bool IsFragmentComplete(const FragmentFeature& fragment) {
    const bool metadata = fragment.is_rap() ? fragment.rap_metadata_reply() != nullptr
                                            : fragment.base_metadata_reply() != nullptr;
    return metadata && fragment.addition_metadata_reply() && fragment.wave_reply();
}

void WRCachedPlugin::FetchCache(RenderingResultCache& cache, const WRFragmentPtr& fragment, quint64 cache_id,
                                int& failure_code, const std::shared_ptr<Work>& work) const {
    FragmentFeature& f = *fragment;
    bool has_metadata = false;
    if (f.is_rap()) {
        if (!f.rap_metadata_reply()) {
            // The cast gives null for an absent entry or one of another type; the reply then stays
            // unset and the next call looks again.
            f.set_rap_metadata_reply(std::dynamic_pointer_cast<ZW::Singing::RapMetadataReply>(
                cache.Get(RenderingCacheKey(cache_id, CacheSlot::kMetaData))));
        }
        has_metadata = f.rap_metadata_reply() != nullptr;
    } else {
        if (!f.base_metadata_reply()) {
            f.set_base_metadata_reply(CacheGetReply(cache, cache_id, 0));
        }
        has_metadata = f.base_metadata_reply() != nullptr;
    }
    // Tests the flag, not where the reply came from, so a reply that was already on the fragment
    // is applied too. Without a work the flag is still set, and later calls skip this step.
    if (has_metadata && !f.has_base_metadata()) {
        if (work) {
            work->ApplyBaseMetadata(fragment);
        }
        f.set_has_base_metadata(true);
    }

    if (!f.addition_metadata_reply()) {
        f.set_addition_metadata_reply(CacheGetReply(cache, cache_id, 1));
    }
    if (f.addition_metadata_reply() && !f.has_addition_metadata()) {
        if (work) {
            work->ApplyAdditionMetadata(fragment);
        }
        f.set_has_addition_metadata(true);
    }

    if (!f.wave_reply()) {
        f.set_wave_reply(std::dynamic_pointer_cast<ZW::Singing::WaveReply>(
            cache.Get(RenderingCacheKey(cache_id, CacheSlot::kWave))));
    }

    // Metadata is applied above even while the wave is missing; only the audio waits for all three
    // replies.
    if (IsFragmentComplete(f) && !f.has_audio()) {
        const int64_t audio_id = SetFragmentAudio(fragment);
        if (audio_id == -1) {
            failure_code = kRenderErrorAudioRejected;
            ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "Fragment " << f.hash_id()
                                              << " 缓存音频未被音频引擎接受";
            // has_audio stays unset here, so a later call offers the audio again.
            return;
        }
        f.set_has_audio(true);
        f.set_audio_id(audio_id);
    }
}

}  // namespace zerlin
