#include "models/rendering/work_rendering_scheduler.h"

#include "common/log_line.h"
#include "models/rendering/wr_parameter_task.h"
#include "models/rendering/wr_singing_task.h"

namespace zerlin {

WorkRenderingScheduler::WorkRenderingScheduler(std::shared_ptr<WRSharedState> state, QObject* parent)
    : QThread(parent), state_(std::move(state)) {
    pool_->setMaxThreadCount(kMaxThreads);
}

WorkRenderingScheduler::~WorkRenderingScheduler() {
    // The loop must have ended before the thread object goes. Tasks hold the shared state
    // themselves and their calls are cancelled, so they end at once; should one still not, the
    // pool is left to it rather than hanging the quit.
    state_->released.store(true);
    state_->calls.CancelAll();
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
    }
    state_->condition.notify_all();
    wait();
    pool_->clear();
    if (!pool_->waitForDone(kReleaseWaitMs)) {
        ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "Release Scheduler: tasks still running after the wait, left to end on their own";
        (void)pool_.release();
    }
}

bool WorkRenderingScheduler::IsWaitingEmpty() const {
    for (const WRWaitingQueue& queue : state_->waiting) {
        if (!queue.isEmpty()) {
            return false;
        }
    }
    return true;
}

int WorkRenderingScheduler::GetRunningCount() const {
    int count = 0;
    for (const WRRunningSet& set : state_->running) {
        count += static_cast<int>(set.size());
    }
    return count;
}

int WorkRenderingScheduler::GetFairTaskType() const {
    int best_type = 0;
    qsizetype best_size = -1;
    for (auto it = state_->waiting.cbegin(); it != state_->waiting.cend(); ++it) {
        if (it.value().size() > best_size) {
            best_type = it.key();
            best_size = it.value().size();
        }
    }
    return best_type;
}

void WorkRenderingScheduler::run() {
    ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "6.0 Scheduler初始化，当前任务出队策略为：Fair Mode（出队公平）";
    while (true) {
        if (state_->released.load()) {
            ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "Release Scheduler线程退出";
            return;
        }
        std::unique_lock<std::mutex> lock(state_->mutex);
        if (!IsWaitingEmpty() && GetRunningCount() < running_limit_) {
            const int type = GetFairTaskType();
            WRWaitingQueue& queue = state_->waiting[type];
            WRFragmentPtr fragment = queue.takeFirst();
            if (!fragment) {
                continue;
            }
            state_->running[type].insert(fragment->hash_id(), fragment);
            // Made under the mutex, so the task knows which round it belongs to.
            QRunnable* const task = CreateTask(type, fragment);
            lock.unlock();
            if (task != nullptr) {
                pool_->start(task, 0);
            }
            continue;
        }
        // The release flag is checked under the mutex before sleeping, and the destructor sets it
        // before notifying under the same mutex, so the wake-up cannot be lost.
        if (state_->released.load()) {
            continue;
        }
        state_->condition.wait(lock);
    }
}

QRunnable* WorkRenderingScheduler::CreateTask(int task_type, const WRFragmentPtr& fragment) {
    switch (task_type) {
        case kWRSingingTask:
            return new WRSingingTask(state_, fragment);
        case kWRParameterTask:
            return new WRParameterTask(state_, fragment);
        default:
            return nullptr;
    }
}

void WorkRenderingScheduler::SlRelease() {
    pool_->clear();
    state_->calls.CancelAll();
    pool_->waitForDone(kReleaseWaitMs);
    ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "Release Scheduler释放完成";
}

}  // namespace zerlin
