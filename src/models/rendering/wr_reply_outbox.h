#pragma once
#include <deque>
#include <functional>
#include <mutex>

#include "models/rendering/work_rendering_response_event.h"

namespace zerlin {

/// The rendering tasks' replies, sent on the bus in the order their deliveries were decided. A
/// task queues its replies under the provider mutex, where the delivery is decided, and sends them
/// once the locks are free; a sender sends every reply queued before its own, so an "idle" reply
/// never overtakes an earlier "fragment done". Any thread.
class WRReplyOutbox {
public:
    void Queue(WorkRenderingResponseEvent reply);
    /// Sends every reply queued so far, oldest first; when it returns, all of them have been sent
    /// (or dropped). Replies still queued when `stopped` says so are dropped, not sent.
    void Send(const std::function<bool()>& stopped);

private:
    std::mutex sending_;   // one sender at a time, held while it emits
    std::mutex mutex_;     // guards queued_
    std::deque<WorkRenderingResponseEvent> queued_;
};

}  // namespace zerlin
