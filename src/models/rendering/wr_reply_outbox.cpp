#include "models/rendering/wr_reply_outbox.h"

#include <utility>

#include "models/model_provider.h"

namespace zerlin {

void WRReplyOutbox::Queue(WorkRenderingResponseEvent reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    queued_.push_back(std::move(reply));
}

void WRReplyOutbox::Send(const std::function<bool()>& stopped) {
    // A sender that took replies before this call holds `sending_` until they are out: waiting for
    // it keeps them ahead of the ones taken here.
    std::lock_guard<std::mutex> sending(sending_);
    std::deque<WorkRenderingResponseEvent> batch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        batch.swap(queued_);
    }
    if (stopped()) {
        return;
    }
    ModelProvider* bus = ModelProvider::GetInstance();
    for (const WorkRenderingResponseEvent& reply : batch) {
        emit bus->SnRepRenderingByWorkRendering(reply);
    }
}

}  // namespace zerlin
