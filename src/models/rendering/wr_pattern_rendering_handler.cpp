#include "models/rendering/wr_pattern_rendering_handler.h"

#include <QHash>
#include <QSet>
#include <QUuid>

#include <shared_mutex>
#include <unordered_map>

#include "ai/engine/content_ids.h"
#include "ai/engine/quantified_score.h"
#include "ai/engine/score_util.h"
#include "ai/engine/split_util.h"
#include "audio/sdk/audio_sdk.h"
#include "common/log_line.h"
#include "models/credentials.h"
#include "models/model_provider.h"
#include "models/rendering/rendering_environment.h"
#include "models/rendering/singing_queue.h"
#include "models/rendering/work_rendering_request_event.h"
#include "models/rendering/work_rendering_response_event.h"
#include "models/rendering/wr_shared_state.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/singer_list.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

void Reply(int type, const QString& text = QString()) {
    WorkRenderingResponseEvent reply(type);
    reply.text = text;
    emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(reply);
}

std::shared_lock<std::shared_mutex> LockModelShared(const std::shared_ptr<Work>& work) {
    return work ? std::shared_lock<std::shared_mutex>(work->model_mutex()) : std::shared_lock<std::shared_mutex>();
}

}  // namespace

WRSingingHandler::WRSingingHandler()
    : WRPatternRenderingHandler(Variant{kWRSingingTask, '5', "请求合成Handler开始执行", "合成类型任务全部完成...", "是",
                                        "否", true, true, true,
                                        WorkRenderingResponseEvent::kSingingIdle}) {}

WRParameterHandler::WRParameterHandler()
    : WRPatternRenderingHandler(Variant{kWRParameterTask, '4', "请求参数Handler开始执行", "参数类型任务全部完成...",
                                        "脏", "不脏", false, false, false,
                                        WorkRenderingResponseEvent::kParameterIdle}) {}

void WRPatternRenderingHandler::handle(WRSharedState& state, const WRParams& params) {
    const Variant& v = variant_;
    const QString step = QString(QChar::fromLatin1(v.step)) + QLatin1Char('.');
    WRPipeline& steps = state.pipeline;
    const bool exporting = params.contains(WorkRenderingRequestEvent::kExportAudio);
    const bool replies = !(exporting && v.export_silences_replies);

    ZL_LOG_DEBUG("LOG_CAT_RENDERING") << step << "0 " << v.start_text;
    if (CurrentCredentials().IsRefreshing()) {
        if (replies) {
            Reply(WorkRenderingResponseEvent::kHandled);
        }
        ZL_LOG_DEBUG("LOG_CAT_RENDERING") << step << "0 用户Token正在刷新中";
        return;
    }
    if (replies) {
        Reply(WorkRenderingResponseEvent::kAccepted);
    }

    // ---- First phase: split the waiting patterns, without the provider mutex. The model lock is
    // held shared per pattern, so the editor waits at most for one pattern's split.
    const std::shared_ptr<Work> work = state.work();
    QList<std::shared_ptr<SingPattern>> patterns;
    if (work) {
        const auto model_lock = LockModelShared(work);
        for (const auto& pattern : work->GetAllSingPatterns()) {
            if (auto sing = std::dynamic_pointer_cast<SingPattern>(pattern)) {
                patterns.append(std::move(sing));
            }
        }
    }
    ZL_LOG_DEBUG("LOG_CAT_RENDERING") << step << "1 检测被标脏的Pattern：";
    SingingQueue* const queue = SingingQueue::GetInstance();
    WRFragmentMap next;
    QSet<qint64> split_patterns;
    // For a round that leaves the patterns waiting: the edit each split shows.
    QHash<qint64, quint64> split_edits;
    // Patterns this request took off the queue; an early return gives them back.
    QList<std::shared_ptr<Pattern>> taken;
    bool started = false;
    for (const std::shared_ptr<SingPattern>& pattern : patterns) {
        auto model_lock = LockModelShared(work);
        const PatternID key = pattern->pattern_id();
        const qint64 id = key.pattern_ptr_id();
        if (!queue->Waits(*pattern)) {
            model_lock.unlock();
            ZL_LOG_DEBUG("LOG_CAT_RENDERING") << step << "3 Pattern " << id << " 分片完整";
            std::lock_guard<std::mutex> lock(state.mutex);
            const auto old = state.fragments.constFind(key);
            if (old != state.fragments.cend()) {
                next.insert(key, old.value());
            }
            continue;
        }
        ZL_LOG_DEBUG("LOG_CAT_RENDERING") << step << "2 Pattern " << id << " 被标脏";
        if (!SingerList::GetInstance()->HasSinger(pattern->singer_id())) {
            model_lock.unlock();
            queue->GiveBack(taken);
            Reply(WorkRenderingResponseEvent::kFailed, QStringLiteral("歌手不存在，请尝试更换歌手后再进行创作"));
            return;
        }
        if (!started) {
            started = true;
            state.request_id.Set(QUuid::createUuid().toString(QUuid::WithoutBraces));
        }
        if (v.takes_from_queue) {
            // Taken before the split, under the lock: an edit made after this point puts the
            // pattern back on the queue and is taken up by the next request instead of being lost.
            queue->Take(*pattern);
            taken.append(pattern);
        } else {
            split_edits.insert(id, queue->EditOf(*pattern));
        }
        const auto score = QuantifyScore(work, pattern);
        QList<WRFragmentPtr> list = SplitFragments(score, QuantifiedScore::BuildFragments(score));
        model_lock.unlock();
        next.insert(key, list);
        split_patterns.insert(id);
        ZL_LOG_DEBUG("LOG_CAT_RENDERING") << step << "3 Pattern " << id << " 分片完成，数量：" << list.size();
    }

    // Fragments the split made that the cache holds whole are decoded now, before the second
    // phase's locks: after an undo that brings back a long pattern this is most of the work.
    const int32_t sample_rate = audio::sdk::getSampleRate();
    std::unordered_map<const FragmentFeature*, CachedAudio> decoded;
    for (auto it = next.cbegin(); it != next.cend(); ++it) {
        if (!split_patterns.contains(it.key().pattern_ptr_id())) {
            continue;   // the fragments of a clean pattern are shared already
        }
        for (const WRFragmentPtr& fragment : it.value()) {
            CachedAudio audio = steps.cache.DecodeCachedAudio(state.cache, state.mutex, *fragment, sample_rate);
            if (audio.audio) {
                decoded.emplace(fragment.get(), std::move(audio));
            }
        }
    }

    // ---- Second phase, under the model lock (shared) and then the provider mutex.
    auto model_lock = LockModelShared(work);
    std::unique_lock<std::mutex> lock(state.mutex);
    // Cleared under the mutex before anything is queued: a task the scheduler starts as soon as
    // the mutex is free must find the pipeline running, or it would end at once and leave its
    // fragment marked running, never rendered.
    if (state.interrupted.exchange(false)) {
        state.restarts.fetch_add(1);
    }
    if (work) {
        work->ResetParams();
    }
    steps.clean.CleaningPatternGroup(&state.fragments, next);
    ZL_LOG_DEBUG("LOG_CAT_RENDERING") << step << "4 开始对Pattern分片处理：合并->缓存->入队";

    int cache_failure = 0;
    WRFragmentPtr failed;
    for (auto it = next.begin(); it != next.end() && cache_failure == 0; ++it) {
        const PatternID& key = it.key();
        QList<WRFragmentPtr>& list = it.value();
        const qint64 id = key.pattern_ptr_id();
        const auto pattern = work ? std::dynamic_pointer_cast<SingPattern>(work->FindPattern(key)) : nullptr;
        if (!pattern) {
            // Deleted since the first phase: nothing of it is kept or queued.
            ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "Pattern " << id << " 已不存在，跳过";
            continue;
        }
        const bool dirty = split_patterns.contains(id);
        ZL_LOG_DEBUG("LOG_CAT_RENDERING") << step << "5 Pattern " << id << " 开始整理，is_dirty："
                                          << (dirty ? v.dirty_yes : v.dirty_no) << "，分片数量：" << list.size();
        if (dirty) {
            steps.merge.MergeFragment(key, &state.fragments, list, work);
            pattern->ClearSegments();
        }
        state.fragments.insert(key, list);
        ZL_LOG_DEBUG("LOG_CAT_RENDERING") << step << "6 Pattern " << id << " 整理完成，开始重新计算Id->缓存->入队";

        double previous_end = 0.0;
        int gap_counter = 0;
        for (qsizetype i = 0; i < list.size(); ++i) {
            const WRFragmentPtr& fragment = list[i];
            AssignFragmentCacheAndHashIds(*fragment, sample_rate);
            ZL_LOG_DEBUG("LOG_CAT_RENDERING") << step << "7 Fragment Hash Id：" << fragment->hash_id()
                                              << "，Cache Id：" << fragment->cache_id();
            const auto segment = static_cast<qint64>(fragment->hash_id());
            if (dirty) {
                pattern->AddFragmentSegment(*work, segment, fragment->GetStartSeconds(), fragment->GetEndSeconds(),
                                            previous_end, gap_counter, i == list.size() - 1);
            }
            const auto early = decoded.find(fragment.get());
            steps.cache.FetchCache(state.cache, fragment, fragment->cache_id(), cache_failure, work,
                                   early != decoded.end() ? std::move(early->second) : CachedAudio{});
            if (cache_failure != 0) {
                failed = fragment;
                break;
            }
            const bool complete = IsFragmentComplete(*fragment);
            // Both rounds: a complete fragment's audio is in the engine (the cache step hands it
            // over), and an edit must not take the marks of what it did not change.
            if (complete) {
                pattern->MarkSegmentReady(segment);
            }
            steps.enqueue.EmitFragmentToTaskQueue(v.task_type, &state.waiting, &state.running, fragment);
            ZL_LOG_DEBUG("LOG_CAT_RENDERING") << step << "8 Fragment " << fragment->hash_id()
                                              << " 处理完成，当前状态：" << (complete ? "完成" : "未完成");
        }
        if (dirty && !v.takes_from_queue) {
            // Still waiting for the singing round, but its marks are those of the new split.
            queue->NoteSplit(*pattern, split_edits.value(id));
        }
    }

    if (cache_failure != 0) {
        lock.unlock();
        if (model_lock.owns_lock()) {
            model_lock.unlock();
        }
        if (replies) {
            Reply(WorkRenderingResponseEvent::kHandled);
        }
        if (v.task_type == kWRSingingTask) {
            WorkRenderingRequestEvent failure(WorkRenderingRequestEvent::kInterrupt);
            failure.SetParam(WorkRenderingRequestEvent::kErrorCode, cache_failure);
            failure.SetParam(WorkRenderingRequestEvent::kTargetFragment, QVariant::fromValue(*failed));
            emit ModelProvider::GetInstance()->SnReqRenderingByWorkRendering(failure);
        }
        return;
    }

    const auto play_pos = params.constFind(WorkRenderingRequestEvent::kPlayPos);
    if (play_pos != params.cend()) {
        steps.sort.SetPlayPos(play_pos->toDouble());
    }
    steps.sort.Sort(&state.waiting);
    // Decided before the scheduler is woken: with nothing queued no task will announce the end,
    // and with something queued the last task will, so the idle reply goes out exactly once.
    const bool idle = state.waiting.value(v.task_type).isEmpty() && state.running.value(v.task_type).isEmpty();
    lock.unlock();
    if (model_lock.owns_lock()) {
        model_lock.unlock();
    }
    OnQueuesReleased();

    if (started && v.measures_time) {
        steps.statistics.Start();
    }
    state.condition.notify_all();
    if (idle) {
        // Tasks of an earlier request may not have sent their replies yet: they go first, so that
        // nothing of that work arrives after this "idle".
        state.replies.Send([&state] { return state.interrupted.load() || state.released.load(); });
    }
    if (replies) {
        Reply(WorkRenderingResponseEvent::kHandled);
    }
    if (idle) {
        Reply(v.idle_reply);
        ZL_LOG_DEBUG("LOG_CAT_RENDERING") << step << "9 " << v.done_text;
    } else if (exporting && v.task_type == kWRSingingTask) {
        CurrentRenderingEnvironment().CountExportRendering();
    }
}

}  // namespace zerlin
