#pragma once
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

#include "document/document.h"
#include "util/singleton.h"
#include "works/bean/pattern_segment.h"

class QTimer;

namespace zerlin {

class SingPattern;
class WorkRenderingRequestEvent;
class WorkRenderingResponseEvent;
struct WRSharedState;

/// How far the singing of each fragment of the open work has come: rendered, being rendered,
/// waiting, or failed and why. Read by the editors' marks, the status count, the transport (which
/// plays over a failed stretch instead of waiting for it) and the outage notice. Built from the
/// rendering replies, the failure reports of the rendering tasks, the patterns' segment maps, the
/// singing queue (an edited pattern not taken up yet), and a look at the provider's queues that never waits for their lock.
/// Process-wide; GUI thread only.
class RenderProgress final : public QObject {
    Q_OBJECT
public:
    /// Ordered from done to stuck: a stretch over several fragments shows the last one's state.
    enum class State { kNone, kReady, kRendering, kWaiting, kFailed };
    struct Counts {
        int ready = 0;
        int rendering = 0;
        int waiting = 0;
        int failed = 0;
        int total() const { return ready + rendering + waiting + failed; }
    };

    static constexpr int kPollMs = 100;

    /// The process-wide progress, of the works centre's document.
    explicit RenderProgress(QObject* parent = nullptr);
    /// The progress of `document`'s work.
    explicit RenderProgress(Document& document, QObject* parent = nullptr);
    ~RenderProgress() override;

    static RenderProgress* GetInstance() { return Singleton<RenderProgress>::GetInstance(); }

    /// The least advanced fragment over [from, to) seconds from the pattern's start; kNone where
    /// no fragment lies. `reason` receives the cause when the result is kFailed.
    State StateAt(const SingPattern& pattern, double from_seconds, double to_seconds, QString* reason = nullptr) const;
    /// The fragment under a segment key of the pattern.
    State StateOf(const SingPattern& pattern, qint64 key, QString* reason = nullptr) const;
    /// The same with `segments`, the pattern's segment map taken once by a caller that asks for
    /// many keys: each snapshot copies the whole map.
    State StateOf(const SingPattern& pattern, const QMap<qint64, PatternSegment>& segments, qint64 key,
                  QString* reason = nullptr) const;
    /// Fragments of one pattern by state. An edited pattern not split yet counts as one waiting.
    Counts CountsOf(const SingPattern& pattern) const;
    /// The same over every singing pattern of the open work.
    Counts WorkCounts() const;
    /// The fragment's last rendering failed and nothing has replaced it yet, or its edited pattern
    /// could not be taken up: the transport plays over it instead of waiting.
    bool HasFailed(const SingPattern& pattern, qint64 key) const;
    /// The last failure said the synthesis service cannot be reached (a call found no working
    /// connection); false again once a fragment arrives or a singing round ends with nothing left
    /// to do.
    bool IsServiceUnreachable() const { return unreachable_; }
    /// The text of the last failed round ("" before any).
    const QString& last_failure_text() const { return last_failure_text_; }

    /// "已合成", "合成中", "等待合成", "合成失败"; empty for kNone.
    static QString StateName(State state);
    /// What the user is told about one failed call: always a sentence in Chinese. The service's
    /// text is used when it is one; a raw status stays in the log. `connection_lost`: the call
    /// found no working connection (an outage).
    static QString FailureReason(int grpc_code, const QString& service_text, int error_code,
                                 bool connection_lost = false);
    /// A gap's segment key is its running number; a fragment's is its hash id.
    static bool IsGapKey(qint64 key, qsizetype segment_count) { return key >= 0 && key < segment_count; }

    /// Looks at the queues now (they are looked at every kPollMs while anything may be rendering).
    void Refresh();
    /// The pipeline whose queues are looked at; the rendering provider's when none was given.
    void WatchQueues(const std::shared_ptr<WRSharedState>& state) { rendering_ = state; }

signals:
    /// Something shown may have changed; at most once per turn of the event loop.
    void SnChanged();
    void SnServiceReachableChanged(bool reachable);
    /// A singing or parameter round ended in a failure (after the states were updated).
    void SnRoundFailed();

private:
    HeldDocument document_;

    /// Waiting, or failed when the last attempt could not take the edit up.
    State EditedPatternState(const SingPattern& pattern, QString* reason) const;
    void OnRequest(const WorkRenderingRequestEvent& request);
    void OnReply(const WorkRenderingResponseEvent& reply);
    void OnFailureReport(const WorkRenderingRequestEvent& request);
    void MarkUnrenderedFailed();
    void SetUnreachable(bool unreachable);
    /// Reads the provider's singing queues when their lock is free; false when it was not.
    bool Peek();
    void Poll();
    void PostChanged();
    std::shared_ptr<WRSharedState> RenderingState();

    QSet<quint64> waiting_;
    QSet<quint64> running_;
    QHash<quint64, QString> failed_;
    // Edited patterns whose last singing request failed before they were split (a missing singer).
    QHash<const SingPattern*, QString> pattern_failures_;
    bool unreachable_ = false;
    QString last_failure_text_;
    QTimer* poll_timer_ = nullptr;
    bool change_posted_ = false;
    std::weak_ptr<WRSharedState> rendering_;
};

}  // namespace zerlin
