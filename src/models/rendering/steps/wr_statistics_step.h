#pragma once
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>

#include "models/rendering/wr_types.h"

namespace zerlin {

/// Measures how long a singing rendering takes, from the first singing request that found work
/// until completion, failure, interrupt, server change or release, and reports it to analytics.
/// Started from the provider thread and reported from pool threads: its state is under its own lock.
class WRStatisticsStep final {
public:
    using Clock = std::function<QDateTime()>;
    using Reporter = std::function<void(int32_t result, const QString& reason, int64_t elapsed_ms)>;

    /// Defaults: the wall clock and the analytics of the rendering environment.
    explicit WRStatisticsStep(Clock clock = {}, Reporter reporter = {});

    /// Begins a measurement unless one is under way.
    void Start();
    /// Adds the time since Start to the elapsed time; nothing when not measuring.
    void Stop();
    /// Stops, sends the elapsed time (result 1 success / 0 failure) unless it is 0 or `discard`,
    /// and forgets it.
    void Report(int32_t result, const QString& reason, bool discard);

    bool running() const;

private:
    void StopLocked();

    Clock clock_;
    Reporter reporter_;
    mutable std::mutex mutex_;
    bool running_ = false;
    int64_t elapsed_ms_ = 0;
    QDateTime start_time_;
};

}  // namespace zerlin
