#pragma once
#include "audio/nodes/processor_base.h"

namespace audio {

/// A node that keeps the transport clock: after each block it plays it reports the block's start
/// time and moves its position on. The master peak limiter is the only one.
class ConsumerNode : public ProcessorBase {
public:
    using ProcessorBase::ProcessorBase;

    /// Fires the position hook with position / rate (seconds) and adds n to the position.
    /// Called from the thread running the graph.
    virtual void onBlockDone(int n);
};

}  // namespace audio
