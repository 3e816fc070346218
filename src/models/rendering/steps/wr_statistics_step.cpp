/*
 * A stopwatch that adds up the time between Start and Stop until Report sends the sum and resets
 * it. Stretches of 400 ms and 600 ms are reported as 1000.
 */
#include "models/rendering/steps/wr_statistics_step.h"

#include "models/rendering/rendering_environment.h"

namespace zerlin {

WRStatisticsStep::WRStatisticsStep(Clock clock, Reporter reporter)
    : clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })),
      reporter_(reporter ? std::move(reporter) : Reporter([](int32_t result, const QString& reason, int64_t ms) {
          CurrentRenderingEnvironment().TrackFinishRendering(result, reason, ms);
      })) {}

void WRStatisticsStep::Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_) {
        return;
    }
    running_ = true;
    start_time_ = clock_();
}

void WRStatisticsStep::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    StopLocked();
}

// The caller holds mutex_. Report uses this and not Stop, since locking the mutex twice on one
// thread is not allowed.
void WRStatisticsStep::StopLocked() {
    if (!running_) {
        return;
    }
    elapsed_ms_ += start_time_.msecsTo(clock_());
    running_ = false;
}

void WRStatisticsStep::Report(int32_t result, const QString& reason, bool discard) {
    int64_t elapsed = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        StopLocked();
        // Read and reset under one lock, so of two threads reporting at once the second gets 0 and
        // sends nothing.
        elapsed = std::exchange(elapsed_ms_, 0);
    }
    // Sent outside the lock: the analytics side reads the open work and may take its own locks.
    if (elapsed != 0 && !discard) {
        reporter_(result, reason, elapsed);
    }
}

bool WRStatisticsStep::running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

}  // namespace zerlin
