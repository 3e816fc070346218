/*
 * Maps a metadata kind to its cache slot and returns the entry as a MetadataReply; an unknown kind
 * returns empty without touching the cache's order.
 */
#include "models/rendering/steps/cache_get_reply.h"

#include "models/rendering/rendering_result_cache.h"

namespace zerlin {

std::shared_ptr<ZW::Singing::MetadataReply> CacheGetReply(RenderingResultCache& cache, quint64 cache_id, int kind) {
    if (kind != 0 && kind != 1) {
        return {};
    }
    const CacheSlot slot = kind == 0 ? CacheSlot::kMetaData : CacheSlot::kAdditionMeta;
    return std::dynamic_pointer_cast<ZW::Singing::MetadataReply>(cache.Get(RenderingCacheKey(cache_id, slot)));
}

}   // namespace zerlin
