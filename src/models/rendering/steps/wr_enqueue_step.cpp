/*
 * Appends a fragment to one waiting queue after ruling out that it is complete, already queued or
 * already running. Identity is the hash id, so a second object with the same content counts as a
 * duplicate.
 */
#include "models/rendering/steps/wr_enqueue_step.h"

#include <algorithm>

#include "common/log_line.h"
#include "models/rendering/steps/wr_cache_step.h"

namespace zerlin {

namespace {

QString TaskTypeName(int task_type) {
    return task_type == kWRSingingTask ? QStringLiteral("歌声合成") : QStringLiteral("请求参数");
}

}  // namespace

void WREnqueueStep::EmitFragmentToTaskQueue(int task_type, WRWaitingQueues* waiting, WRRunningSets* running,
                                                   const WRFragmentPtr& fragment) const {
    const quint64 hash_id = fragment->hash_id();
    if (IsFragmentComplete(*fragment)) {
        ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "Fragment " << hash_id << " 已完成：" << TaskTypeName(task_type);
        return;
    }
    // constFind leaves the map alone for a type not seen before; the append below creates that
    // queue through operator[]. Only this type is searched, so the same fragment may wait under
    // another type too.
    const auto queue = waiting->constFind(task_type);
    const bool queued = queue != waiting->cend() &&
                        std::any_of(queue->cbegin(), queue->cend(),
                                    [hash_id](const WRFragmentPtr& f) { return f && f->hash_id() == hash_id; });
    const auto set = running->constFind(task_type);
    if (queued || (set != running->cend() && set->contains(hash_id))) {
        ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "Fragment " << hash_id << " 已存在任务池中：" << TaskTypeName(task_type);
        return;
    }
    (*waiting)[task_type].append(fragment);
    ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "Fragment " << hash_id << " 入队：" << TaskTypeName(task_type);
}

}  // namespace zerlin
