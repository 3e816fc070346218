#pragma once
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <mutex>

#include "util/singleton.h"

namespace zerlin {

/// One usage event with its properties, as recorded.
struct SensorEvent {
    QString name;
    QVariantMap properties;
};

/// The usage-analytics recorder. Process-wide; the Track operations may be called from any thread.
/// Events are staged in memory here; writing them to the staging file and sending them belongs to
/// the analytics layer.
class SensorCenter final : public QObject {
    Q_OBJECT
public:
    explicit SensorCenter(QObject* parent = nullptr);

    static SensorCenter* GetInstance() { return Singleton<SensorCenter>::GetInstance(); }

    bool enabled() const { return enabled_; }

    /// When recording is enabled: prepares the staging folder ("sensors" in the data root) and
    /// reads the device code, making and storing a new one on the first run.
    void Init();

    /// The analytics device code, a UUID in braces kept in the settings; empty before Init and
    /// when recording is disabled. Any thread.
    QString GetUniqueCode() const;

    /// "launch_studio" with "is_first_time", "is_successful" and "which_failed_reason", after
    /// "AppInstall" while the first-start setting is still set. `exiting` is for a process about
    /// to end; staged events are kept in memory either way until the analytics layer sends them.
    void TrackLaunchStudio(int& success, const QString& reason, bool exiting);

    /// "finish_rendering": result 1 success / 0 failure, the failure reason, the elapsed milliseconds,
    /// and the singers of the open work's singing tracks joined by "-".
    void TrackFinishRendering(int32_t result, const QString& reason, int64_t elapsed_ms);

    /// "draw_note": a note drawn with the pen in the piano roll.
    void TrackDrawNote();
    /// "change_params" with "params_type": a view mode of the piano roll turned on.
    void TrackChangeParams(const QString& params_type);
    /// "change_params_tool" with "params_type" (the editing area's name) and "use_tool".
    void TrackChangeParamsTool(const QString& params_type, const QString& use_tool);

    /// "start_create" with "from_background": an editing period begins.
    void TrackStartCreate(bool flush_now, bool from_background);
    /// "exit_create" with "using_time": an editing period of `seconds` ended.
    void TrackExitCreate(double seconds, bool flush_now);
    /// "go_to_main_page" with "which_failed_reason" (empty when the editing window showed).
    void TrackGoToMainPage(const QString& reason);

    /// Records "exit_studio" with "using_time" (seconds since this recorder was made) and emits
    /// ExitSensorSuccess from the event loop, never from inside the call. Nothing is sent
    /// anywhere: the staged events stay in memory.
    void Exit();

    /// "import_audio" / "import_midi": "is_successful", "which_failed_reason" and "is_material_drop".
    void TrackImportAudio(bool success, const QString& reason, bool material);
    void TrackImportMidi(bool success, const QString& reason, bool material);
    /// "send_chat" with "chat_content": a line sent to the chat assistant.
    void TrackSendChat(const QString& text);
    /// "click_like" with "is_like": a like (true) or dislike (false) of a chat answer.
    void TrackClickLike(bool like);
    /// "click_login": the home page's login button while nobody is logged in.
    void TrackClickLogin();
    /// "click_banner" with "which_url" and the logged-in user's "which_user_id".
    void TrackClickBanner(const QString& url);
    /// The analytics login ("login") with the account's user id.
    void TrackLogin();
    /// "crash_event" with "dump_id" once a crash report is uploaded.
    void TrackCrashEvent(const QString& dump_id);

    /// "click_history", "click_chat", "click_material", "click_keyboard": a View menu entry (or the
    /// chat switch) showed its panel.
    void TrackClickHistory();
    void TrackClickChat();
    void TrackClickMaterial();
    void TrackClickKeyboard();
    /// "task_event" with "task_type" and "task_from": a cloud audio task started.
    void TrackTaskEvent(const QString& task_type, const QString& origin);
    /// "task_result" with "task_type", "task_success" and "task_reason": a cloud audio task ended.
    void TrackTaskResult(const QString& task_type, bool success, const QString& reason);

    /// "export_file": one audio export ended, successful or not. `edited_params` are the names of
    /// the work's edited parameter curves; `seconds` the export time as text with two decimals.
    void TrackExportFile(bool success, const QString& reason, bool adjusted, const QStringList& edited_params,
                         int rendering_times, int rendering_failed_times, const QString& seconds,
                         const QString& file_name, const QString& export_way);

    /// Hands out the staged events and forgets them.
    QList<SensorEvent> TakeStagedEvents();

signals:
    void ExitSensorSuccess();

private:
    void Stage(SensorEvent event);
    void TrackImport(const QString& name, bool success, const QString& reason, bool material);

    bool enabled_ = true;
    mutable std::mutex mutex_;
    QString unique_code_;  // guarded by mutex_
    QList<SensorEvent> staged_;
    QElapsedTimer since_start_;
};

}  // namespace zerlin
