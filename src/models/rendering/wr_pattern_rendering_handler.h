#pragma once
#include "models/rendering/rendering_handler_interface.h"

namespace zerlin {

/// What the singing and parameter requests share: every singing pattern of the open work is split
/// when it waits on the singing queue, merged with its old fragments, given ids, served from the cache and queued; then
/// the queues are sorted and the scheduler woken. Provider thread; no state between requests.
class WRPatternRenderingHandler : public RenderingHandlerInterface {
public:
    void handle(WRSharedState& state, const WRParams& params) override;

protected:
    /// How the two request types differ.
    struct Variant {
        int task_type;
        char step;                   // log step: '5' singing, '4' parameters
        const char* start_text;      // after "x.0 "
        const char* done_text;       // after "x.9 "
        const char* dirty_yes;
        const char* dirty_no;
        bool export_silences_replies;
        bool takes_from_queue;
        bool measures_time;
        int idle_reply;
    };
    explicit WRPatternRenderingHandler(const Variant& variant) : variant_(variant) {}
    /// Runs on the handler's thread just after the queues are unlocked, before the scheduler is
    /// woken; the scheduler may already start tasks here.
    virtual void OnQueuesReleased() {}

private:
    const Variant variant_;
};

/// Request type 0: render parameters and audio of the open work.
class WRSingingHandler : public WRPatternRenderingHandler {
public:
    WRSingingHandler();
};

/// Request type 1: render only the predicted parameters; the patterns stay on the singing queue.
class WRParameterHandler final : public WRPatternRenderingHandler {
public:
    WRParameterHandler();
};

}  // namespace zerlin
