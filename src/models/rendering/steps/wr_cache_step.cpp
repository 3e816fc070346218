/*
 * Completes a fragment from the result cache and gets its audio into the engine in two stages.
 * DecodeCachedAudio does the slow decoding ahead of time and tags the audio with the replies and
 * sample rate it was made from. FetchCache looks up the cache again, applies metadata to the work
 * and adds the audio, decoding anew if the tags no longer match. Replies the fragment already
 * holds are not replaced, and its flags keep finished steps from running twice.
 */
#include "models/rendering/steps/wr_cache_step.h"

#include "ai/engine/content_ids.h"
#include "common/log_line.h"
#include "audio/sdk/audio_sdk.h"
#include "models/rendering/steps/cache_get_reply.h"
#include "models/rendering/steps/fragment_audio.h"
#include "models/rendering/rendering_error_codes.h"
#include "models/rendering/rendering_result_cache.h"
#include "works/bean/work.h"

namespace zerlin {

bool IsFragmentComplete(const FragmentFeature& fragment) {
    const bool metadata = fragment.is_rap() ? fragment.rap_metadata_reply() != nullptr
                                            : fragment.base_metadata_reply() != nullptr;
    return metadata && fragment.addition_metadata_reply() && fragment.wave_reply();
}

namespace {

// Fills the answers the fragment lacks from the cache; the caller holds the cache's guard.
void TakeCachedReplies(RenderingResultCache& cache, FragmentFeature& f, quint64 cache_id) {
    // Rap and sung metadata share one cache slot, so the cast to the expected class turns a reply
    // of the other kind into null, the same as a miss.
    if (f.is_rap()) {
        if (!f.rap_metadata_reply()) {
            f.set_rap_metadata_reply(std::dynamic_pointer_cast<ZW::Singing::RapMetadataReply>(
                cache.Get(RenderingCacheKey(cache_id, CacheSlot::kMetaData))));
        }
    } else if (!f.base_metadata_reply()) {
        f.set_base_metadata_reply(CacheGetReply(cache, cache_id, 0));
    }
    if (!f.addition_metadata_reply()) {
        f.set_addition_metadata_reply(CacheGetReply(cache, cache_id, 1));
    }
    if (!f.wave_reply()) {
        f.set_wave_reply(std::dynamic_pointer_cast<ZW::Singing::WaveReply>(
            cache.Get(RenderingCacheKey(cache_id, CacheSlot::kWave))));
    }
}

}  // namespace

namespace {

// The address serves only as an identity tag to compare; void lets both reply classes share one
// type.
const void* MetadataReplyIdentity(const FragmentFeature& f) {
    return f.is_rap() ? static_cast<const void*>(f.rap_metadata_reply().get())
                      : static_cast<const void*>(f.base_metadata_reply().get());
}

}  // namespace

CachedAudio WRCacheStep::DecodeCachedAudio(RenderingResultCache& cache, std::mutex& cache_mutex,
                                           FragmentFeature& fragment, int32_t sample_rate) const {
    // Must come first: the lookup below uses the fragment's cache id.
    AssignFragmentCacheAndHashIds(fragment, sample_rate);
    {
        // Released before decoding, so other users of the cache do not wait for the slow part.
        std::lock_guard<std::mutex> lock(cache_mutex);
        TakeCachedReplies(cache, fragment, fragment.cache_id());
    }
    // Replies found so far stay on the fragment even when nothing can be decoded.
    if (!IsFragmentComplete(fragment) || sample_rate <= 0) {
        return {};
    }
    return {DecodeFragmentAudio(fragment), MetadataReplyIdentity(fragment), fragment.wave_reply().get(), sample_rate};
}

void WRCacheStep::FetchCache(RenderingResultCache& cache, const WRFragmentPtr& fragment, quint64 cache_id,
                             int& failure_code, const std::shared_ptr<Work>& work, CachedAudio decoded) const {
    FragmentFeature& f = *fragment;
    TakeCachedReplies(cache, f, cache_id);
    const bool has_metadata = f.is_rap() ? f.rap_metadata_reply() != nullptr : f.base_metadata_reply() != nullptr;
    if (has_metadata && !f.has_base_metadata()) {
        if (work) {
            work->ApplyBaseMetadata(fragment);
        }
        // Set even without a work, so a later call with one does not apply this metadata.
        f.set_has_base_metadata(true);
    }

    // Independent of the step above: an addition reply is applied even while the base metadata is
    // missing.
    if (f.addition_metadata_reply() && !f.has_addition_metadata()) {
        if (work) {
            work->ApplyAdditionMetadata(fragment);
        }
        f.set_has_addition_metadata(true);
    }

    if (IsFragmentComplete(f) && !f.has_audio()) {
        // Merging may have handed the fragment an older twin's answers; the early decode is used
        // only while it was made from exactly these (and for the engine's current rate).
        const bool matches = decoded.audio && decoded.metadata_reply == MetadataReplyIdentity(f) &&
                             decoded.wave_reply == f.wave_reply().get() &&
                             decoded.sample_rate == audio::sdk::getSampleRate();
        // Audio decoded for 44100 Hz is dropped if the engine now runs at 48000, and the fragment
        // is decoded again at the current rate. A null early decode takes the same path.
        const int64_t audio_id = matches ? AddFragmentAudio(f, std::move(decoded.audio)) : SetFragmentAudio(fragment);
        if (audio_id == -1) {
            // Written only on rejection; otherwise the caller's value stands. The audio flag stays
            // unset, so a later call tries again.
            failure_code = kRenderErrorAudioRejected;
            ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "Fragment " << f.hash_id()
                                              << " 缓存音频未被音频引擎接受";
            return;
        }
        f.set_has_audio(true);
        f.set_audio_id(audio_id);
    }
}

}  // namespace zerlin
