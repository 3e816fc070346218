/*
 * Works out, for a fragment, a stretch of time, a pattern or the whole work, whether its singing
 * is ready, rendering, waiting or failed, and why it failed. Requests and replies on the
 * ModelProvider bus drive it: they record or drop failures and start a timer, whose Poll copies
 * the hashes the pipeline holds as waiting and running. StateOf derives a state on each call from
 * the pattern's segments, those two sets and two failure maps, one by fragment hash and one by
 * pattern for edits not split yet. PostChanged folds a burst of changes into one SnChanged.
 */
#include "audio/render_progress.h"

#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <mutex>

#include "ai/engine/fragment_feature.h"
#include "center/user_work_center.h"
#include "models/model_provider.h"
#include "models/rendering/singing_queue.h"
#include "models/rendering/work_rendering_provider.h"
#include "models/rendering/work_rendering_request_event.h"
#include "models/rendering/work_rendering_response_event.h"
#include "models/rendering/wr_shared_state.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

// Both codes count as an outage in OnFailureReport, even when the report does not flag a lost
// connection.
constexpr int kGrpcDeadlineExceeded = 4;
constexpr int kGrpcUnavailable = 14;

// The service words its messages for the user in Chinese; anything else is a raw status.
bool WrittenForTheUser(const QString& text) {
    // One Han character is enough, so a Chinese sentence with an English term in it passes, while
    // an empty or purely Latin text does not.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.script() == QChar::Script_Han; });
}

// A null work gives an empty list, so callers need no check of their own when no work is open.
QList<std::shared_ptr<SingPattern>> SingPatterns(const std::shared_ptr<Work>& work) {
    QList<std::shared_ptr<SingPattern>> patterns;
    if (work) {
        for (const auto& pattern : work->GetAllSingPatterns()) {
            if (auto sing = std::dynamic_pointer_cast<SingPattern>(pattern)) {
                patterns.append(std::move(sing));
            }
        }
    }
    return patterns;
}

RenderProgress::Counts& operator+=(RenderProgress::Counts& sum, const RenderProgress::Counts& add) {
    sum.ready += add.ready;
    sum.rendering += add.rendering;
    sum.waiting += add.waiting;
    sum.failed += add.failed;
    return sum;
}

// kNone adds to no counter, so a total of 0 means that no fragment had a state to count.
void Count(RenderProgress::Counts& counts, RenderProgress::State state) {
    switch (state) {
        case RenderProgress::State::kReady: ++counts.ready; break;
        case RenderProgress::State::kRendering: ++counts.rendering; break;
        case RenderProgress::State::kWaiting: ++counts.waiting; break;
        case RenderProgress::State::kFailed: ++counts.failed; break;
        case RenderProgress::State::kNone: break;
    }
}

}  // namespace

RenderProgress::RenderProgress(QObject* parent)
    : RenderProgress(*UserWorkCenter::GetInstance()->CurrentDocument(), parent) {}

RenderProgress::RenderProgress(Document& document, QObject* parent) : QObject(parent), document_(document) {
    poll_timer_ = new QTimer(this);
    // Only set up here: the first request or reply starts it, and Poll stops it once the pipeline
    // is empty.
    poll_timer_->setInterval(kPollMs);
    connect(poll_timer_, &QTimer::timeout, this, &RenderProgress::Poll);
    ModelProvider* bus = ModelProvider::GetInstance();
    // Failure reports come from the pool's threads: queued here like the replies.
    connect(bus, &ModelProvider::SnReqRenderingByWorkRendering, this, &RenderProgress::OnRequest);
    connect(bus, &ModelProvider::SnRepRenderingByWorkRendering, this, &RenderProgress::OnReply);
}

RenderProgress::~RenderProgress() = default;

// ==== Reading

QString RenderProgress::StateName(State state) {
    switch (state) {
        case State::kReady: return tr("已合成");
        case State::kRendering: return tr("合成中");
        case State::kWaiting: return tr("等待合成");
        case State::kFailed: return tr("合成失败");
        case State::kNone: break;
    }
    return {};
}

// The checks run from the most telling cause to the least. Code 14 gives the "cannot connect" text
// even if the service sent Chinese words; code 13 with the text "internal" gives the generic
// message with 13 in it; code 0 without Chinese text falls through to `error_code`.
QString RenderProgress::FailureReason(int grpc_code, const QString& service_text, int error_code,
                                     bool connection_lost) {
    if (grpc_code == kGrpcUnavailable) {
        return tr("无法连接合成服务");
    }
    if (grpc_code == kGrpcDeadlineExceeded) {
        return tr("合成服务没有及时应答");
    }
    if (connection_lost) {
        return tr("与合成服务的连接中断了");
    }
    const QString text = service_text.trimmed();
    if (WrittenForTheUser(text)) {
        return text;
    }
    if (grpc_code != 0) {
        return tr("合成服务出错，请稍后重试（错误码 %1）").arg(grpc_code);
    }
    return tr("合成失败（错误码 %1）").arg(error_code);
}

// For a pattern whose edit is not split yet, when its fragments cannot be judged one by one.
// `reason` is written only on failure, so the caller's string otherwise stays as it was.
RenderProgress::State RenderProgress::EditedPatternState(const SingPattern& pattern, QString* reason) const {
    const auto failure = pattern_failures_.constFind(&pattern);
    if (failure == pattern_failures_.cend()) {
        return State::kWaiting;
    }
    if (reason != nullptr) {
        *reason = failure.value();
    }
    return State::kFailed;
}

RenderProgress::State RenderProgress::StateOf(const SingPattern& pattern, qint64 key, QString* reason) const {
    return StateOf(pattern, pattern.segments(), key, reason);
}

// The order of the checks decides. Running and waiting come before failed, because a fragment's
// old failure stays in failed_ while it is tried again: it then shows as rendering, and as failed
// only when it is in neither set. A fragment that nothing is known about counts as waiting.
RenderProgress::State RenderProgress::StateOf(const SingPattern& pattern, const QMap<qint64, PatternSegment>& segments,
                                              qint64 key, QString* reason) const {
    const auto it = segments.constFind(key);
    if (it == segments.cend() || IsGapKey(key, segments.size())) {
        return State::kNone;
    }
    if (SingingQueue::GetInstance()->WaitsUnsplit(pattern)) {
        // An edit not split yet: what was rendered here is about to be replaced.
        return EditedPatternState(pattern, reason);
    }
    if (it->is_ready) {
        return State::kReady;
    }
    // Segment keys are signed and the pipeline's hashes unsigned. The cast keeps the bits, so key
    // -1 is looked up as 18446744073709551615.
    const auto hash = static_cast<quint64>(key);
    if (running_.contains(hash)) {
        return State::kRendering;
    }
    if (waiting_.contains(hash)) {
        return State::kWaiting;
    }
    const auto failed = failed_.constFind(hash);
    if (failed != failed_.cend()) {
        if (reason != nullptr) {
            *reason = failed.value();
        }
        return State::kFailed;
    }
    return State::kWaiting;
}

RenderProgress::State RenderProgress::StateAt(const SingPattern& pattern, double from_seconds, double to_seconds,
                                              QString* reason) const {
    if (SingingQueue::GetInstance()->WaitsUnsplit(pattern)) {
        // Not split since the edit: where its fragments will lie is not known yet.
        return EditedPatternState(pattern, reason);
    }
    const auto segments = pattern.segments();
    State worst = State::kNone;
    for (auto it = segments.cbegin(); it != segments.cend(); ++it) {
        if (IsGapKey(it.key(), segments.size())) {
            continue;
        }
        // Touching ends do not meet: for the range 2 to 4 s, a segment ending at 2 or starting at
        // 4 is left out. An empty range inside a segment, such as 3 to 3 within 2 to 4, does meet
        // it.
        const bool meets = it->start_seconds < to_seconds && from_seconds < it->end_seconds;
        if (!meets) {
            continue;
        }
        QString why;
        const State state = StateOf(pattern, segments, it.key(), &why);
        // "Worst" is the order of the State enumerators, so reordering them changes which state
        // wins here. Among equals the earliest key keeps its reason.
        if (state > worst) {
            worst = state;
            if (reason != nullptr) {
                *reason = why;
            }
        }
    }
    return worst;
}

// Looks at recorded failures only, so it stays true while a failed fragment is being rendered
// again and StateOf already says kRendering.
bool RenderProgress::HasFailed(const SingPattern& pattern, qint64 key) const {
    return failed_.contains(static_cast<quint64>(key)) ||
           (SingingQueue::GetInstance()->WaitsUnsplit(pattern) && pattern_failures_.contains(&pattern));
}

RenderProgress::Counts RenderProgress::CountsOf(const SingPattern& pattern) const {
    Counts counts;
    const auto segments = pattern.segments();
    for (auto it = segments.cbegin(); it != segments.cend(); ++it) {
        if (!IsGapKey(it.key(), segments.size())) {
            Count(counts, StateOf(pattern, segments, it.key()));
        }
    }
    // An edited pattern without any countable fragment would otherwise vanish from the counts. It
    // counts as one item as long as it has notes.
    if (counts.total() == 0 && SingingQueue::GetInstance()->WaitsUnsplit(pattern) && pattern.GetNoteCount() > 0) {
        Count(counts, pattern_failures_.contains(&pattern) ? State::kFailed : State::kWaiting);
    }
    return counts;
}

RenderProgress::Counts RenderProgress::WorkCounts() const {
    Counts counts;
    for (const auto& pattern : SingPatterns(document_.work())) {
        counts += CountsOf(*pattern);
    }
    return counts;
}

// ==== Following the pipeline

void RenderProgress::OnRequest(const WorkRenderingRequestEvent& request) {
    // Fragment failures are kept on a new request: each one goes when its fragment is done or the
    // work is released.
    switch (request.type()) {
        case WorkRenderingRequestEvent::kSinging:
        case WorkRenderingRequestEvent::kParameters:
            // A new attempt at the edited patterns whose last one failed.
            pattern_failures_.clear();
            poll_timer_->start();
            PostChanged();
            break;
        case WorkRenderingRequestEvent::kInterrupt:
            // An interrupt that names a fragment is a failure report; a plain one changes nothing
            // here.
            if (request.params().contains(WorkRenderingRequestEvent::kTargetFragment)) {
                OnFailureReport(request);
            }
            break;
        default:
            break;
    }
}

void RenderProgress::OnFailureReport(const WorkRenderingRequestEvent& request) {
    const QVariantMap& params = request.params();
    const QVariant fragment = params.value(WorkRenderingRequestEvent::kTargetFragment);
    if (!fragment.canConvert<FragmentFeature>()) {
        return;
    }
    const int grpc = params.value(WorkRenderingRequestEvent::kGrpcCode).toInt();
    const bool outage = params.value(WorkRenderingRequestEvent::kConnectionLost).toBool() ||
                        grpc == kGrpcUnavailable || grpc == kGrpcDeadlineExceeded;
    const quint64 hash = fragment.value<FragmentFeature>().hash_id();
    failed_.insert(hash, FailureReason(grpc, params.value(WorkRenderingRequestEvent::kSysErrorInfo).toString(),
                                       params.value(WorkRenderingRequestEvent::kErrorCode).toInt(), outage));
    if (outage) {
        // A round's failure told first is known now to be the outage's (see MarkUnrenderedFailed).
        pattern_failures_.clear();
        // Last of the updates, since directly connected slots of SnServiceReachableChanged run
        // inside this call and may read the failures.
        SetUnreachable(true);
    }
    PostChanged();
}

void RenderProgress::OnReply(const WorkRenderingResponseEvent& reply) {
    switch (reply.type()) {
        case WorkRenderingResponseEvent::kSingingFragmentDone:
            failed_.remove(reply.fragment());
            // A finished fragment proves that the service answers again, which ends an outage.
            SetUnreachable(false);
            break;
        case WorkRenderingResponseEvent::kSingingIdle:
            SetUnreachable(false);
            break;
        case WorkRenderingResponseEvent::kFailed:
            last_failure_text_ = reply.text;
            MarkUnrenderedFailed();
            break;
        case WorkRenderingResponseEvent::kReleased:
            // Another work: nothing of the last one's failures applies.
            failed_.clear();
            // The keys are pattern addresses. A pattern of the next work could be allocated at an
            // old address and would inherit its failure.
            pattern_failures_.clear();
            waiting_.clear();
            running_.clear();
            SetUnreachable(false);
            break;
        default:
            break;
    }
    poll_timer_->start();
    PostChanged();
    if (reply.type() == WorkRenderingResponseEvent::kFailed) {
        // Sent after the marking above, so a slot that reads the counts or the outage state sees
        // the round's final result.
        emit SnRoundFailed();
    }
}

void RenderProgress::MarkUnrenderedFailed() {
    // A failure stops everything that waited and ran: what is still not rendered will not come
    // by itself. Whatever a newer request has queued meanwhile is still on its way.
    if (!Peek()) {
        // Peek could not look, so these sets are from an earlier look. Left in place, their hashes
        // would be skipped below and never marked as failed.
        waiting_.clear();
        running_.clear();
    }
    QString fallback = last_failure_text_.trimmed();
    // A known outage explains the failure better than the round's own text, which is used next;
    // the generic text covers an empty one.
    if (unreachable_) {
        fallback = FailureReason(kGrpcUnavailable, QString(), 0);
    } else if (fallback.isEmpty()) {
        fallback = tr("合成失败");
    }
    for (const auto& pattern : SingPatterns(document_.work())) {
        if (SingingQueue::GetInstance()->WaitsUnsplit(*pattern)) {
            // The round could not take the edit up. Not for an outage: that round's calls failed,
            // and the next round splits the edit, failing only the fragments it changed.
            if (!unreachable_) {
                pattern_failures_.insert(pattern.get(), fallback);
            }
            continue;
        }
        const auto segments = pattern->segments();
        for (auto it = segments.cbegin(); it != segments.cend(); ++it) {
            const auto hash = static_cast<quint64>(it.key());
            // Skipping hashes already in failed_ keeps the specific reason that OnFailureReport
            // stored for them.
            if (it->is_ready || IsGapKey(it.key(), segments.size()) || waiting_.contains(hash) ||
                running_.contains(hash) || failed_.contains(hash)) {
                continue;
            }
            failed_.insert(hash, fallback);
        }
    }
}

// Signals only a real change, so a run of finished fragments does not announce the service again
// for each one. The signal carries "reachable", the opposite of the argument.
void RenderProgress::SetUnreachable(bool unreachable) {
    if (unreachable_ == unreachable) {
        return;
    }
    unreachable_ = unreachable;
    emit SnServiceReachableChanged(!unreachable);
}

// The cached reference does not keep the state alive: once its owner has dropped it, the next call
// asks the provider again. Null when there is no such provider.
std::shared_ptr<WRSharedState> RenderProgress::RenderingState() {
    if (auto state = rendering_.lock()) {
        return state;
    }
    auto* provider = qobject_cast<WorkRenderingProvider*>(
        ModelProvider::GetInstance()->GetProvider(ModelProvider::kWorkRenderingProvider));
    if (provider == nullptr) {
        return nullptr;
    }
    auto state = provider->shared_state();
    rendering_ = state;
    return state;
}

// Returns whether the pipeline could be looked at, not whether anything changed. On false,
// waiting_ and running_ keep their last contents. Only hashes are copied under the lock; comparing
// and announcing happen after its release.
bool RenderProgress::Peek() {
    const auto state = RenderingState();
    if (!state) {
        return false;
    }
    QSet<quint64> waiting;
    QSet<quint64> running;
    {
        // The GUI never waits for the pipeline: a busy lock is looked at again next time.
        std::unique_lock<std::mutex> lock(state->mutex, std::try_to_lock);
        if (!lock.owns_lock()) {
            return false;
        }
        const auto queue = state->waiting.constFind(kWRSingingTask);
        if (queue != state->waiting.cend()) {
            for (const WRFragmentPtr& fragment : queue.value()) {
                waiting.insert(fragment->hash_id());
            }
        }
        const auto set = state->running.constFind(kWRSingingTask);
        if (set != state->running.cend()) {
            for (auto it = set->cbegin(); it != set->cend(); ++it) {
                running.insert(it.key());
            }
        }
    }
    if (waiting != waiting_ || running != running_) {
        waiting_ = std::move(waiting);
        running_ = std::move(running);
        PostChanged();
    }
    return true;
}

void RenderProgress::Refresh() {
    Peek();
    PostChanged();
}

void RenderProgress::Poll() {
    // A failed look proves nothing about the queue, so the timer then keeps running and tries
    // again.
    if (Peek() && waiting_.isEmpty() && running_.isEmpty()) {
        // Every reply starts it again.
        poll_timer_->stop();
    }
}

void RenderProgress::PostChanged() {
    if (change_posted_) {
        return;
    }
    // Until the queued call runs, further changes add no event: fifty replies handled in one turn
    // give one SnChanged.
    change_posted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal, so that a change made by a slot posts a new notice
            // instead of being lost.
            change_posted_ = false;
            emit SnChanged();
        },
        Qt::QueuedConnection);
}

}  // namespace zerlin
