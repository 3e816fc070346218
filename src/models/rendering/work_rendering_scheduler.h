#pragma once
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <memory>

#include "models/rendering/wr_shared_state.h"

namespace zerlin {

/// Feeds the worker pool: moves waiting fragments to running one at a time, at most six running
/// across both task types, choosing the type fairly, and sleeps on the provider's condition when
/// there is nothing to start. Runs on its own thread; created by the provider, its QObject parent.
class WorkRenderingScheduler : public QThread {
    Q_OBJECT
public:
    static constexpr int kMaxThreads = 15;
    static constexpr int kRunningLimit = 6;
    static constexpr int kReleaseWaitMs = 2000;

    WorkRenderingScheduler(std::shared_ptr<WRSharedState> state, QObject* parent);
    ~WorkRenderingScheduler() override;

    // Steps of the loop; the caller holds the provider mutex.
    bool IsWaitingEmpty() const;
    int GetRunningCount() const;
    /// The type with the longest waiting queue; the lower type on a tie.
    int GetFairTaskType() const;

    QThreadPool* pool() { return pool_.get(); }

signals:
    void SnRelease();

public slots:
    /// Drops the tasks not yet started, cancels the calls in flight and waits up to 2 s for the
    /// running tasks.
    void SlRelease();

protected:
    void run() override;
    /// The task for a fragment moved to running; null for an unknown type (the fragment stays
    /// running). Called without the provider mutex.
    virtual QRunnable* CreateTask(int task_type, const WRFragmentPtr& fragment);

    std::shared_ptr<WRSharedState> state_;

private:
    std::unique_ptr<QThreadPool> pool_ = std::make_unique<QThreadPool>();
    int running_limit_ = kRunningLimit;
};

}  // namespace zerlin
