#pragma once
#include <atomic>

#include "models/rendering/wr_types.h"

namespace zerlin {

/// Interrupts queued and running work. Provider thread, with the provider mutex held.
class WRShutdownStep final {
public:
    /// Without "target_track_id" / "target_pattern_id": sets the interrupt flag and empties every
    /// queue and running set. With a target (engine track id, or engine pattern id): drops only
    /// that track's or pattern's fragments and leaves the flag alone. Running tasks stop by
    /// themselves when they see the flag.
    void Shutdown(const WRParams& params, WRWaitingQueues* waiting, WRRunningSets* running,
                  std::atomic<bool>* interrupted);
};

}  // namespace zerlin
