#pragma once
#include <QObject>

#include "document/document.h"
#include "util/singleton.h"

class QTimer;

namespace zerlin {

/// Sings the open work in the background so that Play finds it rendered. A short quiet time after
/// the last edit that changes what a pattern sings, it sends one singing request for the whole
/// work, nearest the play head first. While the synthesis service cannot be reached it asks again
/// the moment the rendering provider says the service is connected again, and meanwhile after 2,
/// 4, 8 … 60 s, so that what failed is rendered once the service answers. The preference
/// "preferences_background_render" (default on) turns both off; Play and export keep their own
/// requests. Active only while the editing window is; process-wide, GUI thread only.
class BackgroundRendering final : public QObject {
    Q_OBJECT
public:
    static constexpr int kQuietMs = 400;
    static constexpr int kFirstRetryMs = 2000;
    static constexpr int kLongestRetryMs = 60000;
    static constexpr int kConnectWaitMs = 3000;
    static constexpr const char* kGroup = "preferences";
    static constexpr const char* kEnabledKey = "preferences_background_render";

    /// The process-wide one, for the works centre's document.
    explicit BackgroundRendering(QObject* parent = nullptr);
    /// Sings `document`'s work.
    explicit BackgroundRendering(Document& document, QObject* parent = nullptr);
    ~BackgroundRendering() override;

    static BackgroundRendering* GetInstance() { return Singleton<BackgroundRendering>::GetInstance(); }

    /// The editing window turns it on when it opens and off when it starts closing.
    void SetActive(bool active);
    /// The preference.
    bool IsEnabled() const;
    /// Stores the preference; turning it on sings what waits.
    void SetEnabled(bool enabled);

    /// Starts the quiet time again.
    void NoteEdit();
    /// The notice's "重试": connects to the service first and asks once it is connected (or after
    /// kConnectWaitMs without a connection), and starts the back-off from its first step.
    void RetryNow();
    /// "重试" is connecting and has not asked yet.
    bool IsConnecting() const;
    /// The wait before retry `attempt` (from 0): `first_ms`, doubling, at most 60 s.
    static int RetryDelayMs(int attempt, int first_ms = kFirstRetryMs);
    /// Milliseconds until the next retry; -1 when none is planned.
    int RemainingRetryMs() const;

    /// For tests: a shorter quiet time and first retry, and how long "重试" waits for a connection.
    void SetTimings(int quiet_ms, int first_retry_ms, int connect_wait_ms = kConnectWaitMs);

signals:
    /// A retry was planned; the notice counts down from it.
    void SnRetryPlanned(int in_ms);
    /// "重试" started or ended connecting.
    void SnConnecting(bool connecting);

private:
    void OnQuietTimeOver();
    void OnRetryDue();
    /// The provider says the service is connected again: what failed is asked for now.
    void OnServiceReady();
    /// "重试"'s request, once connected or given up waiting.
    void OnConnectOver();
    /// Some pattern was edited since it was last split, or a fragment is neither rendered nor
    /// on its way.
    bool NeedsSinging() const;
    void Request();
    void PlanRetry();
    void StopRetries();

    HeldDocument document_;
    QTimer* quiet_timer_ = nullptr;
    QTimer* retry_timer_ = nullptr;
    QTimer* connect_timer_ = nullptr;
    int attempt_ = 0;
    int first_retry_ms_ = kFirstRetryMs;
    bool active_ = false;
};

}  // namespace zerlin
