/*
 * Provides the process-wide worker pool and a wait that covers it and Qt's global pool.
 */
#include "util/worker_pool.h"

#include <QDeadlineTimer>

namespace zerlin {

QThreadPool* WorkerPool() {
    static QThreadPool pool;
    return &pool;
}

bool WaitForPools(int msecs) {
    // One deadline serves both waits: of 1000 ms, 300 spent on the first leave 700 for the second.
    const QDeadlineTimer deadline(msecs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(msecs));
    const bool ours = WorkerPool()->waitForDone(static_cast<int>(deadline.remainingTime()));
    return QThreadPool::globalInstance()->waitForDone(static_cast<int>(deadline.remainingTime())) && ours;
}

}  // namespace zerlin
