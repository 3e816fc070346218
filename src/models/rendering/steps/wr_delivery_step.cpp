/*
 * Turns one finished task into state the other steps can see. Delivery first checks that the
 * result is still wanted, looking for its hash id in the fragment map and then in the running set;
 * only after that does it touch the work, the cache and the audio engine. Replies are cached under
 * the cache id, while listing and running go by hash id. A last copy brings the listed object up
 * to date when the task worked on another one.
 */
#include "models/rendering/steps/wr_delivery_step.h"

#include "common/log_line.h"
#include "models/rendering/steps/fragment_audio.h"
#include "models/rendering/rendering_error_codes.h"
#include "models/rendering/rendering_result_cache.h"
#include "models/rendering/wr_failure_record.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

// Searches only under the fragment's own pattern key, so equal content listed under another
// pattern does not count.
WRFragmentPtr FindListed(const WRFragmentMap& fragments, const FragmentFeature& fragment) {
    const auto it = fragments.find(fragment.pattern_id());
    if (it == fragments.end()) {
        return nullptr;
    }
    for (const WRFragmentPtr& listed : *it) {
        if (listed && listed->hash_id() == fragment.hash_id()) {
            return listed;
        }
    }
    return nullptr;
}

// Rap and sung fragments share the kMetaData cache slot, so one of the two replies has to be
// picked by is_rap.
std::shared_ptr<google::protobuf::Message> DeliveredMetadataReply(const FragmentFeature& fragment) {
    if (fragment.is_rap()) {
        return fragment.rap_metadata_reply();
    }
    return fragment.base_metadata_reply();
}

void PutIfPresent(RenderingResultCache* cache, quint64 cache_id, CacheSlot slot,
                  std::shared_ptr<google::protobuf::Message> reply) {
    if (reply) {
        cache->Put(RenderingCacheKey(cache_id, slot), std::move(reply));
    }
}

// The listed object stands for the same content: it takes the delivered answers and state.
void CopyDelivered(const FragmentFeature& from, FragmentFeature* to) {
    to->set_rap_metadata_reply(from.rap_metadata_reply());
    to->set_base_metadata_reply(from.base_metadata_reply());
    to->set_addition_metadata_reply(from.addition_metadata_reply());
    to->set_has_base_metadata(from.has_base_metadata());
    to->set_has_addition_metadata(from.has_addition_metadata());
    // Without new audio the target keeps its own wave reply, audio flag and audio id.
    if (from.has_audio()) {
        to->set_wave_reply(from.wave_reply());
        to->set_has_audio(true);
        to->set_audio_id(from.audio_id());
    }
}

}  // namespace

void WRDeliveryStep::Delivery(int task_type, WRFragmentMap* fragments, WRWaitingQueue* /*waiting*/,
                                    WRRunningSet* running, RenderingResultCache* cache, const WRFragmentPtr& fragment,
                                    WRFailureRecord* failure, const std::shared_ptr<Work>& work,
                                    std::optional<std::shared_ptr<audio::Fragment>> decoded) {
    const quint64 hash_id = fragment->hash_id();
    const WRFragmentPtr listed = FindListed(*fragments, *fragment);
    // The running entry is removed even when nothing is delivered: WREnqueueStep turns away a hash
    // id that still runs, so a leftover entry would keep this content from being queued again.
    if (!listed) {
        // The pattern was deleted or re-split into other fragments meanwhile.
        running->remove(hash_id);
        return;
    }
    if (!running->contains(hash_id)) {
        return;  // an interrupt or a release emptied the running sets meanwhile
    }
    running->remove(hash_id);

    if (work) {
        work->ApplyBaseMetadata(fragment);
        work->ApplyAdditionMetadata(fragment);
    }
    fragment->set_has_base_metadata(true);
    fragment->set_has_addition_metadata(true);
    PutIfPresent(cache, fragment->cache_id(), CacheSlot::kMetaData, DeliveredMetadataReply(*fragment));
    PutIfPresent(cache, fragment->cache_id(), CacheSlot::kAdditionMeta, fragment->addition_metadata_reply());

    if (task_type == kWRSingingTask) {
        // What counts is whether `decoded` was passed, not whether its pointer is set: a passed
        // null is handed on as it is and not decoded again. On both paths -1 means the engine
        // refused.
        const int64_t audio_id = decoded ? AddFragmentAudio(*fragment, std::move(*decoded))
                                         : SetFragmentAudio(fragment);
        if (audio_id == -1) {
            failure->error_code = kRenderErrorAudioRejected;
            failure->error_text = QStringLiteral("audio engine did not accept the fragment");
            ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "Fragment " << hash_id << " audio was not accepted by the audio engine";
        } else if (failure->error_code == 0) {
            fragment->set_has_audio(true);
            fragment->set_audio_id(audio_id);
            PutIfPresent(cache, fragment->cache_id(), CacheSlot::kWave, fragment->wave_reply());
        }
    }
    if (listed != fragment) {
        CopyDelivered(*fragment, listed.get());
    }
}

}  // namespace zerlin
