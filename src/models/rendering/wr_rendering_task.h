#pragma once
#include <QRunnable>
#include <QString>

#include <cstdint>
#include <memory>

#include "models/rendering/wr_failure_record.h"
#include "models/rendering/wr_shared_state.h"

namespace zerlin {

/// What the singing and parameter tasks share: one fragment's run on a pool thread, stopping as
/// soon as the pipeline is interrupted or released. Holds the pipeline state by shared pointer, so
/// it stays valid however long a remote call blocks. Deleted by the pool after run.
class WRRenderingTask : public QRunnable {
public:
    WRRenderingTask(int task_type, std::shared_ptr<WRSharedState> state, WRFragmentPtr fragment);
    ~WRRenderingTask() override;

    /// The interrupt or the release flag is set.
    bool IsStopped() const;
    /// True to go on; on a failure, sends it as an interrupt request (type 4) and says stop. The
    /// failure of a task whose round was interrupted and followed by a new one is not sent: it
    /// would stop the new round, and its fragment is that round's now.
    bool ReportFail(const WRFragmentPtr& fragment, const WRFailureRecord& failure);

protected:
    /// The metadata call (rap or base, both on the base endpoint), then addition metadata. False
    /// when the task must end.
    bool RequestMetadata(WRFailureRecord* failure);
    bool RequestWave(WRFailureRecord* failure);
    /// The delivery, under the model lock (shared) and the provider mutex, where its replies are
    /// queued: "fragment done" and, when the type is done, "idle". False when the task must end;
    /// `type_done` tells whether no fragment of the task's type waits or runs any more.
    bool Deliver(WRFailureRecord* failure, bool* type_done);
    /// Runs once a delivery is decided and the locks are free, before its replies are sent: other
    /// tasks may deliver meanwhile.
    virtual void OnDelivered() {}
    /// Wakes the scheduler (a running place is free) and, unless stopped, sends the queued replies.
    /// False when stopped.
    bool Announce();

    int task_type_;
    std::shared_ptr<WRSharedState> state_;
    WRFragmentPtr fragment_;

private:
    /// The pipeline's restarts when the task was made (the scheduler makes it as it takes the
    /// fragment, under the provider mutex).
    uint64_t restarts_;

    /// One synthesis call over the stub under `stub_key`, unless stopped; then its failure report.
    template <typename Call>
    bool RunCall(WRStubKey stub_key, WRFailureRecord* failure, Call call);
};

}  // namespace zerlin
