#include "view/editor/render_marks.h"

#include <utility>

#include "models/model_provider.h"
#include "models/rendering/work_rendering_response_event.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/work.h"

namespace zerlin {

QColor RenderMarkColor(RenderMark mark) {
    switch (mark) {
        case RenderMark::kReady: return Qt::white;
        case RenderMark::kFailed: return {235, 87, 87};
        default: return Qt::black;
    }
}

double RenderMarkOpacity(RenderMark mark) { return mark == RenderMark::kFailed ? 0.8 : 0.3; }

RenderMark RenderMarkAt(const Work& work, const SingPattern& pattern, int tick, bool failed) {
    const QMap<qint64, PatternSegment> segments = pattern.segments();
    if (segments.isEmpty()) {
        return RenderMark::kNone;
    }
    const double origin = work.TickToSecond(pattern.real_pos());
    const double at = work.TickToSecond(pattern.real_pos() + tick) - origin;
    for (const PatternSegment& segment : segments) {
        if (segment.start_seconds <= at && at < segment.end_seconds) {
            if (segment.is_ready) {
                return RenderMark::kReady;
            }
            return failed ? RenderMark::kFailed : RenderMark::kWaiting;
        }
    }
    return RenderMark::kNone;
}

RenderFailureWatch::RenderFailureWatch(QObject* parent, std::function<void()> changed)
    : QObject(parent), changed_(std::move(changed)) {
    connect(ModelProvider::GetInstance(), &ModelProvider::SnRepRenderingByWorkRendering, this,
            [this](const WorkRenderingResponseEvent& reply) {
                switch (reply.type()) {
                    case WorkRenderingResponseEvent::kFailed: failed_ = true; break;
                    // A new request, or nothing left: what waits is no longer a failure.
                    case WorkRenderingResponseEvent::kAccepted:
                    case WorkRenderingResponseEvent::kReleased: failed_ = false; break;
                    case WorkRenderingResponseEvent::kHandled:
                    case WorkRenderingResponseEvent::kInterrupted:
                    case WorkRenderingResponseEvent::kSingingFragmentDone: break;
                    default: return;
                }
                if (changed_) {
                    changed_();
                }
            });
}

}  // namespace zerlin
