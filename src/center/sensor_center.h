#pragma once
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "util/singleton.h"

namespace sensors_analytics {
class PropertiesNode;
class Sdk;
}  // namespace sensors_analytics

namespace zerlin {

class Document;
class SingTrack;

/// One usage event with its properties as the analytics kit staged it (super properties included).
struct SensorEvent {
    QString name;
    QVariantMap properties;
};

/// The usage-analytics recorder: turns what the user does into named events with typed properties
/// and hands them to the analytics kit, which stages them in "staging_file" and uploads them to
/// the sink. Process-wide; every operation may be called from any thread. With "crash_with_log"/
/// "cl_need_sensor_flush" false (read once, here) every operation is a no-op.
class SensorCenter final : public QObject {
    Q_OBJECT
public:
    explicit SensorCenter(QObject* parent = nullptr);
    /// Waits for the flush and exit tasks this recorder started.
    ~SensorCenter() override;

    static SensorCenter* GetInstance() { return Singleton<SensorCenter>::GetInstance(); }

    bool enabled() const { return enabled_; }

    /// The document whose singing tracks the events name (null: none), handed by the composition
    /// root; a pointer, since this recorder is made before that document and may outlive it.
    /// Any thread.
    void SetDocument(const Document* document) { document_.store(document, std::memory_order_release); }
    /// Names no document any more if it named `document`, which is going. Any thread.
    void ForgetDocument(const Document* document) {
        document_.compare_exchange_strong(document, nullptr, std::memory_order_acq_rel);
    }

    /// Once at start-up: the installation's unique code (made and stored on the first run), the
    /// CA bundle beside the executable, the kit on "staging_file" and the super properties.
    void Init();
    /// The installation's unique code, the kit's distinct id; empty before Init and when disabled.
    QString GetUniqueCode() const;

    /// Uploads everything staged, on a global-pool thread.
    void Flush(const QString& event_name);
    /// Counts a batched event; the tenth flushes.
    void FlushLater(const QString& event_name);
    /// Records "exit_studio", flushes (bounded by the flush time-out) and shuts the kit down on a
    /// pool thread, then emits ExitSensorSuccess from there; disabled, emits at once.
    void Exit();
    /// When the editor finished starting; "using_time" counts from there. Until it is set (or
    /// for an invalid time) it counts from this object's construction. GUI thread.
    void SetSessionStart(const QDateTime& start) { session_start_ = start; }

    /// "launch_studio", after "AppInstall" while the first-start setting is still set. `exiting`:
    /// the process ends right after, so the upload runs here, bounded by the flush time-out.
    void TrackLaunchStudio(int& success, const QString& reason, bool exiting);
    void TrackStartCreate(bool flush_now, bool from_background);
    void TrackExitCreate(double seconds, bool flush_now);
    void TrackGoToMainPage(const QString& reason);
    void TrackClickLogin();
    /// The kit's login with the signed-in user's id and the profile's first visit time.
    void TrackLogin();
    void TrackClickBanner(const QString& url);
    /// One "draw_note" per ten drawn notes.
    void TrackDrawNote();
    void TrackChangeParams(const QString& params_type);
    void TrackChangeParamsTool(const QString& params_type, const QString& use_tool);
    void TrackImportAudio(bool success, const QString& reason, bool material);
    void TrackImportMidi(bool success, const QString& reason, bool material);
    /// One audio export ended. `edited_params`: names of the work's edited parameter curves;
    /// `seconds`: the export time as text with two decimals.
    void TrackExportFile(bool success, const QString& reason, bool adjusted, const QStringList& edited_params,
                         int rendering_times, int rendering_failed_times, const QString& seconds,
                         const QString& file_name, const QString& export_way);
    /// `result` 1 for success; `elapsed_ms` reported as seconds with two decimals.
    void TrackFinishRendering(int32_t result, const QString& reason, int64_t elapsed_ms);
    void TrackClickChat();
    void TrackClickHistory();
    void TrackClickKeyboard();
    void TrackClickMaterial();
    void TrackSendChat(const QString& text);
    void TrackClickLike(bool like);
    void TrackTaskEvent(const QString& task_type, const QString& origin);
    void TrackTaskResult(const QString& task_type, bool success, const QString& reason);
    void TrackCrashEvent(const QString& dump_id);
    void TrackLogInfo(const QString& content, const QString& log_type);

    /// Where Init points the kit: the sink address, the CA bundle it is checked against and the
    /// upload time-out. Deployment values unless a test changes them (before Init).
    struct SinkConfig {
        QString url;
        QString ca_bundle;
        std::chrono::milliseconds flush_timeout;
    };
    static SinkConfig DefaultSinkConfig();
    static void SetSinkConfigForTest(const SinkConfig& config);

    /// Blocks until every flush or exit task started so far has ended.
    void WaitForTasks();
    /// Removes and returns what the kit has staged, oldest first.
    QList<SensorEvent> TakeStagedEvents();
    int pending_count() const { return pending_count_.load(); }
    int draw_note_count() const { return draw_note_count_.load(); }

signals:
    void ExitSensorSuccess();

private:
    void Track(const char* event, const sensors_analytics::PropertiesNode& properties);
    void TrackImport(const char* event, bool success, const QString& reason, bool material);
    void StartTask(std::function<void()> task);

    // The singing tracks of its work as they are when an event is recorded.
    QList<std::shared_ptr<SingTrack>> SingTracks() const;

    bool enabled_ = true;
    std::atomic<const Document*> document_{nullptr};
    // Shared with the pool tasks, which may outlive a call but never this object (see the destructor).
    std::shared_ptr<sensors_analytics::Sdk> sdk_;
    std::atomic<int> pending_count_{0};
    std::atomic<int> draw_note_count_{0};
    qint64 constructed_ms_ = 0;
    QDateTime session_start_;

    mutable std::mutex mutex_;
    QString unique_code_;  // guarded by mutex_
    int running_tasks_ = 0;  // guarded by mutex_
    std::condition_variable tasks_done_;
};

}  // namespace zerlin
