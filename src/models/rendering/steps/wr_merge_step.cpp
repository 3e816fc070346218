/*
 * Matches each old fragment of a pattern to a new one and moves over the replies that still hold.
 * Three chained ids decide this: the addition id continues from the base id and the wave id from
 * the addition id, so a mismatch at one level also drops the levels after it. Whatever is not
 * carried over is cleared on the old fragment and, where it applies, in the work and the audio
 * engine. The fragment map is only read; `next` receives the results.
 */
#include "models/rendering/steps/wr_merge_step.h"

#include <vector>

#include "ai/engine/content_ids.h"
#include "audio/sdk/audio_sdk.h"
#include "common/log_line.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

void ClearBaseLevel(FragmentFeature& old, const WRFragmentPtr& ptr, Work* work) {
    if (work != nullptr) {
        work->ClearBaseMetadata(ptr);
    }
    old.set_has_base_metadata(false);
    old.set_base_metadata_reply(nullptr);
}

void ClearAdditionLevel(FragmentFeature& old, const WRFragmentPtr& ptr, Work* work) {
    if (work != nullptr) {
        work->ClearAdditionMetadata(ptr);
    }
    old.set_has_addition_metadata(false);
    old.set_addition_metadata_reply(nullptr);
}

// The engine finds the audio by track, pattern and audio id, so the removal comes before the flag
// is cleared. Calling this twice on one fragment removes its audio once.
void ClearWaveLevel(FragmentFeature& old) {
    if (old.has_audio()) {
        // A stopped engine answers false; the audio is gone with it anyway.
        audio::sdk::removeFragment(old.pattern_id().engine_track_id(), old.pattern_id().engine_pattern_id(),
                                   old.audio_id());
        old.set_has_audio(false);
    }
    old.set_wave_reply(nullptr);
}

}  // namespace

void WRMergeStep::MergeFragment(const PatternID& key, WRFragmentMap* fragments, QList<WRFragmentPtr>& next,
                                          const std::shared_ptr<Work>& work) const {
    const auto found = fragments->constFind(key);
    if (found == fragments->cend()) {
        return;
    }
    // A pattern seen for the first time has returned above, so its new fragments keep what they
    // came with.
    const QList<WRFragmentPtr> old_list = found.value();
    const int32_t sample_rate = audio::sdk::getSampleRate();
    // Each new fragment's base id once, not once per old fragment it is compared with.
    std::vector<uint64_t> next_base_ids(static_cast<size_t>(next.size()));
    for (qsizetype i = 0; i < next.size(); ++i) {
        ComputeFragmentBaseId(*next[i], next_base_ids[static_cast<size_t>(i)], sample_rate);
    }
    for (const WRFragmentPtr& ptr : old_list) {
        FragmentFeature& old = *ptr;
        uint64_t h = 0;
        WRFragmentPtr twin;
        for (qsizetype i = 0; i < next.size(); ++i) {
            // The first new fragment with the same base id wins, so two old fragments with equal
            // base ids end up at the same twin.
            if (next_base_ids[static_cast<size_t>(i)] == old.base_id()) {
                h = next_base_ids[static_cast<size_t>(i)];
                twin = next[i];
                break;
            }
        }
        if (!twin) {
            ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "未找到老片，删除老片全部数据，HashId：" << old.hash_id();
            ClearBaseLevel(old, ptr, work.get());
            ClearAdditionLevel(old, ptr, work.get());
            ClearWaveLevel(old);
            continue;
        }
        if (twin->is_rap()) {
            twin->set_rap_metadata_reply(old.rap_metadata_reply());
        } else {
            twin->set_base_metadata_reply(old.base_metadata_reply());
        }
        twin->set_has_base_metadata(old.has_base_metadata());

        // Example: if only an addition parameter changed, the base ids match and the base reply
        // has just been carried over, but this id differs. The old addition data and wave are then
        // dropped, and the twin lacks just those two.
        h = ContinueAdditionId(*twin, h);
        if (h != old.addition_id()) {
            ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "寻到相同片，用户修改了Addition参数，HashId：" << old.hash_id();
            ClearAdditionLevel(old, ptr, work.get());
            ClearWaveLevel(old);
            continue;
        }
        if (twin->has_audio()) {
            // An earlier old fragment already handed its audio to this twin: this one replaces it,
            // so the earlier audio must leave the engine instead of playing on unowned.
            ClearWaveLevel(*twin);
        }
        twin->set_addition_metadata_reply(old.addition_metadata_reply());
        twin->set_has_addition_metadata(old.has_addition_metadata());
        // The id means nothing until has_audio is set, which happens only if the wave id matches
        // too.
        twin->set_audio_id(old.audio_id());

        h = ContinueWaveId(*twin, h);
        if (h != old.wave_id()) {
            ClearWaveLevel(old);
            ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "寻到相同片，用户修改了Wave参数，HashId：" << old.hash_id();
            continue;
        }
        twin->set_wave_reply(old.wave_reply());
        // The audio stays in the engine and now belongs to the twin, so the old fragment is not
        // cleared here.
        twin->set_has_audio(old.has_audio());
        ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "寻到相同片，用户参数无改变，HashId：" << old.hash_id()
                                          << "，Base：" << old.base_id() << "，Addition：" << old.addition_id()
                                          << "，Wave：" << old.wave_id();
    }
}

}  // namespace zerlin
