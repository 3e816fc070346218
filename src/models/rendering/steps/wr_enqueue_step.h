#pragma once
#include "models/rendering/wr_types.h"

namespace zerlin {

/// Queues incomplete fragments for the scheduler. Provider thread, with the provider mutex held.
class WREnqueueStep final {
public:
    /// Appends an incomplete fragment to the waiting queue of `task_type` unless a fragment with
    /// its hash id already waits or runs under that type.
    void EmitFragmentToTaskQueue(int task_type, WRWaitingQueues* waiting, WRRunningSets* running,
                                 const WRFragmentPtr& fragment) const;
};

}  // namespace zerlin
