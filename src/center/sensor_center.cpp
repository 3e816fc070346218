/*
 * Reports usage events through the analytics SDK object. A Track method returns at once when
 * reporting is off; otherwise it builds the properties, hands the event to the SDK and asks for an
 * upload, either now through Flush or batched through FlushLater. Uploads run as counted tasks on
 * the worker pool, apart from a launch that is about to exit, which uploads on the caller's
 * thread. Init gives the SDK its sink, device code and common properties, Exit sends the closing
 * event and shuts the SDK down, and the destructor waits until no task is left.
 */
#include "center/sensor_center.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QThreadPool>
#include <QUuid>

#include <shared_mutex>

#include "models/credentials.h"
#include "common/app_constants.h"
#include "common/log_line.h"
#include "document/document.h"
#include "models/model_provider.h"
#include "support/sensors_analytics/properties_node.h"
#include "support/sensors_analytics/sdk.h"
#include "util/app_paths.h"
#include "works/bean/ai_singer.h"
#include "works/bean/sing_track.h"
#include "works/bean/singer_list.h"
#include "works/bean/work.h"
#include "works/bean/work_write_lock.h"
#include "util/worker_pool.h"

namespace zerlin {

using sensors_analytics::PropertiesNode;

namespace {

// Number of FlushLater calls that lead to one upload, counted over all event names together.
constexpr int kBatchSize = 10;
// Number of drawn notes reported as a single "draw_note" event.
constexpr int kNotesPerEvent = 10;
constexpr int kMaxStaging = 99;

std::mutex g_config_mutex;
std::unique_ptr<SensorCenter::SinkConfig> g_test_config;  // guarded by g_config_mutex

SensorCenter::SinkConfig CurrentSinkConfig() {
    std::lock_guard<std::mutex> lock(g_config_mutex);
    // Hands out a copy, so the caller can use it after the lock is gone while a test replaces the
    // original.
    return g_test_config ? *g_test_config : SensorCenter::DefaultSinkConfig();
}

std::string Utf8(const QString& text) { return text.toStdString(); }

/// Members of `names` each followed by "-", the last character removed.
QString JoinWithDashes(const QStringList& names) {
    QString text;
    for (const QString& name : names) {
        text += name + QLatin1Char('-');
    }
    // The names "A" and "B" give "A-B-" and then "A-B". For an empty list there is nothing to chop
    // and the text stays empty.
    text.chop(1);
    return text;
}

/// Adds one to `counter`; on reaching `limit` sets it back to 0 in the same step, so of several
/// threads counting at once exactly one sees the limit. Gives the count reached and whether it
/// was the limit.
std::pair<int, bool> CountTowards(std::atomic<int>& counter, int limit) {
    int current = counter.load();
    int next = 0;
    do {
        // With a limit of 10, a counter at 8 goes to 9 and gives {9, false}; at 9 it goes to 0 and
        // gives {10, true}. When another thread gets in between, the exchange fails and loads the
        // new value into current, so next has to be worked out again inside the loop.
        next = current + 1 >= limit ? 0 : current + 1;
    } while (!counter.compare_exchange_weak(current, next));
    return {current + 1, next == 0};
}

void AddDistinct(QStringList& names, const QString& name) {
    if (!names.contains(name)) {
        names.append(name);
    }
}

}  // namespace

/// Read under the model lock: rendering threads call in while the editor changes the tracks.
QList<std::shared_ptr<SingTrack>> SensorCenter::SingTracks() const {
    QList<std::shared_ptr<SingTrack>> tracks;
    const Document* document = document_.load(std::memory_order_acquire);
    // The shared pointer keeps the work, and with it the mutex locked below, alive until the list
    // is built. Without a document or a work the result is an empty list.
    const std::shared_ptr<Work> work = document != nullptr ? document->work() : nullptr;
    if (!work) {
        return tracks;
    }
    // A change of the GUI thread holds the lock exclusively already, and may report from inside.
    std::shared_lock<std::shared_mutex> model_lock(work->model_mutex(), std::defer_lock);
    // Taking the shared lock on a thread that already holds the exclusive one would deadlock,
    // hence the deferred lock that is only taken when needed.
    if (!WorkWriteLock::IsHeldHere(*work)) {
        model_lock.lock();
    }
    for (const std::shared_ptr<zerlin::Track>& track : work->GetSingTracks()) {
        // Entries that aren't a SingTrack give a null pointer here and are left out.
        if (auto sing_track = std::dynamic_pointer_cast<SingTrack>(track)) {
            tracks.append(std::move(sing_track));
        }
    }
    return tracks;
}

SensorCenter::SensorCenter(QObject* parent)
    : QObject(parent), sdk_(std::make_shared<sensors_analytics::Sdk>()),
      constructed_ms_(QDateTime::currentMSecsSinceEpoch()) {
    // Events are on when the setting is missing. The Track methods check this stored value and
    // don't ask the settings again.
    enabled_ = ModelProvider::GetInstance()->GetSettingBool("crash_with_log", "cl_need_sensor_flush", true);
    ZL_LOG_DEBUG("LOG_CAT_SENSOR") << "sensor check need flush: " << enabled_;
}

// Queued tasks still use the mutex, the counter and the condition variable of this object, so it
// must outlive them.
SensorCenter::~SensorCenter() { WaitForTasks(); }

SensorCenter::SinkConfig SensorCenter::DefaultSinkConfig() {
    return {QString::fromLatin1(kSensorsSinkUrl), QStringLiteral(":/ca/cacert"),
            std::chrono::milliseconds(kSensorsFlushTimeoutMs)};
}

void SensorCenter::SetSinkConfigForTest(const SinkConfig& config) {
    std::lock_guard<std::mutex> lock(g_config_mutex);
    // Init reads the configuration once, so a test has to set its own before Init runs.
    g_test_config = std::make_unique<SinkConfig>(config);
}

void SensorCenter::Init() {
    if (!enabled_) {
        return;
    }
    ModelProvider* bus = ModelProvider::GetInstance();
    // A code is made only when none is stored, so the same installation keeps its code from one
    // start to the next.
    if (bus->GetSettingString("app_setting", "app_setting_unique_code", QString()).isEmpty()) {
        bus->SetSetting("app_setting", "app_setting_unique_code", QUuid::createUuid().toString());
    }
    // The sender itself trusts only the built-in bundle; the copy beside the executable is kept
    // for whoever looks there. A test or benchmark run names a folder of its own for it.
    const QString ca_copy = QDir(AppPaths::AppDir()).filePath(QStringLiteral("cacert.pem"));
    // An existing copy is left untouched. Files copied out of Qt's resources are read-only, so the
    // permissions are set afterwards.
    if (!QFile::exists(ca_copy) && QFile::copy(QStringLiteral(":/ca/cacert"), ca_copy)) {
        QFile::setPermissions(ca_copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    const QString staging = QDir(AppPaths::SensorsDir()).filePath(QStringLiteral("staging_file"));
    const QString code = bus->GetSettingString("app_setting", "app_setting_unique_code", QString());
    {
        // The lock covers just the assignment, as GetUniqueCode may be called from other threads.
        // With events switched off, Init has returned before this point and doesn't fill in the
        // code.
        std::lock_guard<std::mutex> lock(mutex_);
        unique_code_ = code;
    }
    const SinkConfig config = CurrentSinkConfig();
    sdk_->SetCaBundle(config.ca_bundle);
    sdk_->SetFlushTimeout(config.flush_timeout);
    sdk_->Init(Utf8(staging), Utf8(config.url), Utf8(code), false, kMaxStaging);

    // Super properties are added by the SDK to the events it records, so the Track methods don't
    // set version or platform themselves.
    PropertiesNode super;
    super.SetString("version_name", "1.2.4");
    super.SetNumber("version_code", int32_t{42});
#if defined(Q_OS_WIN)
    super.SetString("platform", "windows");
#elif defined(Q_OS_MACOS)
    super.SetString("platform", "mac");
#else
    super.SetString("platform", "linux");
#endif
    sdk_->RegisterSuperProperties(super);
}

QString SensorCenter::GetUniqueCode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return unique_code_;
}

void SensorCenter::StartTask(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Counted before the task is queued, so a WaitForTasks that follows can't miss a task that
        // hasn't started yet.
        ++running_tasks_;
    }
    zerlin::WorkerPool()->start(
        [this, task = std::move(task)] {
            task();
            // The count goes down and the waiters are woken under the lock. A waiting destructor
            // can therefore go on only after notify_all has returned and the lock is released, and
            // doesn't destroy the condition variable while it is in use.
            std::lock_guard<std::mutex> lock(mutex_);
            --running_tasks_;
            tasks_done_.notify_all();
        },
        0);
}

void SensorCenter::WaitForTasks() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Must not be called from inside a task: that task is still counted, so the wait would never
    // end. Tasks started during the wait are waited for too.
    tasks_done_.wait(lock, [this] { return running_tasks_ == 0; });
}

void SensorCenter::Flush(const QString& event_name) {
    if (!enabled_) {
        return;
    }
    // The task holds its own shared pointer to the SDK. The event name serves the log line only;
    // the SDK's Flush isn't told about it and isn't limited to that event.
    StartTask([sdk = sdk_, event_name] {
        const bool result = sdk->Flush();
        ZL_LOG_DEBUG("LOG_CAT_SENSOR") << "sensor center flush event result: " << result << " name: " << event_name;
    });
}

void SensorCenter::FlushLater(const QString& event_name) {
    if (!enabled_) {
        return;
    }
    // The counter is shared by all callers: after nine "change_params" events, one "import_audio"
    // starts the upload. Direct calls of Flush don't reset it.
    const auto [count, reached] = CountTowards(pending_count_, kBatchSize);
    ZL_LOG_DEBUG("LOG_CAT_SENSOR") << "sensor center later flush name: " << event_name << " count: " << count;
    if (reached) {
        Flush(event_name);
    }
}

void SensorCenter::Exit() {
    if (!enabled_) {
        // With events off the signal comes at once on the calling thread; otherwise it is emitted
        // from the pool thread at the end of the task.
        emit ExitSensorSuccess();
        return;
    }
    // The session counts from session_start_ when that is valid, otherwise from the construction
    // of this object.
    qint64 start_ms = constructed_ms_;
    if (session_start_.isValid()) {
        start_ms = session_start_.toMSecsSinceEpoch();
    }
    StartTask([this, sdk = sdk_, start_ms] {
        PropertiesNode properties;
        // Milliseconds become seconds with a fraction: 90500 ms are reported as 90.5. The end is
        // taken when the task runs, not when Exit is called.
        properties.SetNumber("using_time", static_cast<double>(QDateTime::currentMSecsSinceEpoch() - start_ms) / 1000.0);
        sdk->Track("exit_studio", properties);
        // Bounded by the flush time-out: quitting never waits longer on the sink.
        const bool result = sdk->Flush();
        ZL_LOG_DEBUG("LOG_CAT_SENSOR") << "sensor center exit flush result: " << result;
        // The order matters: the event is recorded before the flush that is to carry it, and the
        // shutdown comes after both.
        sdk->Shutdown();
        // The task still counts as running here, so a directly connected slot must not call
        // WaitForTasks.
        emit ExitSensorSuccess();
    });
}

void SensorCenter::Track(const char* event, const PropertiesNode& properties) {
    // Doesn't check enabled_ itself; callers have to do that before they get here.
    sdk_->Track(event, properties);
}

void SensorCenter::TrackLaunchStudio(int& success, const QString& reason, bool exiting) {
    if (!enabled_) {
        return;
    }
    const bool first = ModelProvider::GetInstance()->GetSettingBool("app_setting", "app_setting_is_first_start", true);
    // The flag is only read here, so it must still be set when this runs for a first start to be
    // reported as one.
    if (first) {
        sdk_->TrackInstallation("AppInstall", PropertiesNode());
    }
    PropertiesNode properties;
    properties.SetBool("is_first_time", first);
    // Any value other than 0 counts as success, and the referenced variable isn't changed.
    properties.SetBool("is_successful", success != 0);
    properties.SetString("which_failed_reason", Utf8(reason));
    Track("launch_studio", properties);
    if (exiting) {
        // The process ends right after: upload here, bounded by the flush time-out.
        const bool result = sdk_->Flush();
        ZL_LOG_DEBUG("LOG_CAT_SENSOR") << "sensor center launch flush result: " << result;
    } else {
        Flush(QStringLiteral("launch_studio"));
    }
}

void SensorCenter::TrackStartCreate(bool flush_now, bool from_background) {
    if (!enabled_) {
        return;
    }
    PropertiesNode properties;
    properties.SetBool("from_background", from_background);
    Track("start_create", properties);
    // Without flush_now the event stays with the SDK until some later flush, and it doesn't count
    // towards FlushLater's batch either.
    if (flush_now) {
        Flush(QStringLiteral("start_create"));
    }
}

void SensorCenter::TrackExitCreate(double seconds, bool flush_now) {
    if (!enabled_) {
        return;
    }
    PropertiesNode properties;
    properties.SetNumber("using_time", seconds);
    Track("exit_create", properties);
    if (flush_now) {
        Flush(QStringLiteral("exit_create"));
    }
}

void SensorCenter::TrackGoToMainPage(const QString& reason) {
    if (!enabled_) {
        return;
    }
    PropertiesNode properties;
    properties.SetString("which_failed_reason", Utf8(reason));
    Track("go_to_main_page", properties);
    Flush(QStringLiteral("go_to_main_page"));
}

void SensorCenter::TrackClickLogin() {
    if (!enabled_) {
        return;
    }
    sdk_->Track("click_login");
    Flush(QStringLiteral("click_login"));
}

void SensorCenter::TrackLogin() {
    if (!enabled_) {
        return;
    }
    // The union id is read at this moment, so the credentials of the new login must already be in
    // place.
    sdk_->Login(Utf8(CurrentCredentials().GetUnionId()));
    Flush(QStringLiteral("login"));
    PropertiesNode properties;
    properties.SetString("$first_visit_time",
                         Utf8(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"))));
    // Set-once keeps the first value a profile was given, so later logins don't move the time of
    // the first visit.
    sdk_->ProfileSetOnce(properties);
}

void SensorCenter::TrackClickBanner(const QString& url) {
    if (!enabled_) {
        return;
    }
    PropertiesNode properties;
    properties.SetString("which_url", Utf8(url));
    properties.SetString("which_user_id", Utf8(CurrentCredentials().GetUnionId()));
    Track("click_banner", properties);
    Flush(QStringLiteral("click_banner"));
}

void SensorCenter::TrackDrawNote() {
    if (!enabled_) {
        return;
    }
    // Twenty-five notes give two events and leave the counter at 5; a remainder below ten isn't
    // reported on its own.
    if (CountTowards(draw_note_count_, kNotesPerEvent).second) {
        sdk_->Track("draw_note");
        Flush(QStringLiteral("draw_note"));
    }
}

void SensorCenter::TrackChangeParams(const QString& params_type) {
    if (!enabled_) {
        return;
    }
    PropertiesNode properties;
    properties.SetString("params_type", Utf8(params_type));
    Track("change_params", properties);
    // The event is recorded right away; only its upload waits for the shared batch count.
    FlushLater(QStringLiteral("change_params"));
}

void SensorCenter::TrackChangeParamsTool(const QString& params_type, const QString& use_tool) {
    if (!enabled_) {
        return;
    }
    PropertiesNode properties;
    properties.SetString("params_type", Utf8(params_type));
    properties.SetString("use_tool", Utf8(use_tool));
    Track("change_params_tool", properties);
    FlushLater(QStringLiteral("change_params_tool"));
}

void SensorCenter::TrackImportAudio(bool success, const QString& reason, bool material) {
    TrackImport("import_audio", success, reason, material);
}

void SensorCenter::TrackImportMidi(bool success, const QString& reason, bool material) {
    TrackImport("import_midi", success, reason, material);
}

void SensorCenter::TrackImport(const char* event, bool success, const QString& reason, bool material) {
    if (!enabled_) {
        return;
    }
    PropertiesNode properties;
    properties.SetBool("is_successful", success);
    properties.SetString("which_failed_reason", Utf8(reason));
    properties.SetBool("is_material_drop", material);
    Track(event, properties);
    // The same name labels both the event and the flush in the log, which is how audio and MIDI
    // imports share this method.
    FlushLater(QString::fromLatin1(event));
}

void SensorCenter::TrackExportFile(bool success, const QString& reason, bool adjusted,
                                   const QStringList& edited_params, int rendering_times,
                                   int rendering_failed_times, const QString& seconds, const QString& file_name,
                                   const QString& export_way) {
    if (!enabled_) {
        return;
    }
    const QList<std::shared_ptr<SingTrack>> tracks = SingTracks();
    QStringList singers;
    // Singers are told apart by name, tracks are simply counted. Three tracks with the singers A,
    // B and A give how_many_font_use 2, how_many_track 3 and font_id "A-B".
    for (const auto& track : tracks) {
        // A singer missing from the catalogue still counts, by its id.
        AddDistinct(singers, SingerList::GetInstance()->GetSingerName(track->singer_id()));
    }
    bool is_number = false;
    double elapsed = seconds.toDouble(&is_number);
    // A text that isn't a number is reported as 0 seconds, and the event still goes out.
    if (!is_number) {
        elapsed = 0;
    }
    PropertiesNode properties;
    properties.SetBool("is_successful", success);
    properties.SetString("which_failed_reason", Utf8(reason));
    properties.SetBool("is_adjusted", adjusted);
    properties.SetString("which_para", Utf8(JoinWithDashes(edited_params)));
    properties.SetNumber("rendering_times", int32_t{rendering_times});
    properties.SetNumber("rendering_failed_times", int32_t{rendering_failed_times});
    properties.SetNumber("how_long_exporting", elapsed);
    properties.SetNumber("how_many_font_use", static_cast<int64_t>(singers.size()));
    properties.SetNumber("how_many_track", static_cast<int32_t>(tracks.size()));
    properties.SetString("font_id", Utf8(JoinWithDashes(singers)));
    properties.SetString("file_name", Utf8(file_name));
    properties.SetString("which_way_export", Utf8(export_way));
    Track("export_file", properties);
    FlushLater(QStringLiteral("export_file"));
}

void SensorCenter::TrackFinishRendering(int32_t result, const QString& reason, int64_t elapsed_ms) {
    if (!enabled_) {
        return;
    }
    QStringList singers;
    // SingTracks takes the model lock for itself, so this can be called from a rendering thread as
    // well as from within a change of the work.
    for (const auto& track : SingTracks()) {
        // Unlike the export, singers missing from the catalogue are left out.
        if (const auto singer = SingerList::GetInstance()->FindSinger(track->singer_id())) {
            AddDistinct(singers, singer->name());
        }
    }
    PropertiesNode properties;
    // Only the value 1 is a success; other non-zero results count as failures, unlike in
    // TrackLaunchStudio.
    properties.SetBool("is_successful", result == 1);
    properties.SetString("which_failed_reason", Utf8(reason));
    properties.SetString("which_font", Utf8(JoinWithDashes(singers)));
    // The detour through text rounds to two decimals: 1234 ms become 1.234, then "1.23", then the
    // number 1.23.
    properties.SetNumber("how_long_rendering",
                         QString::number(static_cast<double>(elapsed_ms) / 1000.0, 'f', 2).toDouble());
    Track("finish_rendering", properties);
    FlushLater(QStringLiteral("finish_rendering"));
}

void SensorCenter::TrackClickChat() {
    if (enabled_) {
        sdk_->Track("click_chat");
        Flush(QStringLiteral("click_chat"));
    }
}

void SensorCenter::TrackClickHistory() {
    if (enabled_) {
        sdk_->Track("click_history");
        Flush(QStringLiteral("click_history"));
    }
}

void SensorCenter::TrackClickKeyboard() {
    if (enabled_) {
        sdk_->Track("click_keyboard");
        Flush(QStringLiteral("click_keyboard"));
    }
}

void SensorCenter::TrackClickMaterial() {
    if (enabled_) {
        sdk_->Track("click_material");
        Flush(QStringLiteral("click_material"));
    }
}

void SensorCenter::TrackSendChat(const QString& text) {
    if (!enabled_) {
        return;
    }
    PropertiesNode properties;
    properties.SetString("chat_content", Utf8(text));
    Track("send_chat", properties);
    Flush(QStringLiteral("send_chat"));
}

void SensorCenter::TrackClickLike(bool like) {
    if (!enabled_) {
        return;
    }
    PropertiesNode properties;
    properties.SetBool("is_like", like);
    Track("click_like", properties);
    Flush(QStringLiteral("click_like"));
}

void SensorCenter::TrackTaskEvent(const QString& task_type, const QString& origin) {
    if (!enabled_) {
        return;
    }
    PropertiesNode properties;
    properties.SetString("task_type", Utf8(task_type));
    properties.SetString("task_from", Utf8(origin));
    Track("task_event", properties);
    Flush(QStringLiteral("task_event"));
}

void SensorCenter::TrackTaskResult(const QString& task_type, bool success, const QString& reason) {
    if (!enabled_) {
        return;
    }
    PropertiesNode properties;
    properties.SetString("task_type", Utf8(task_type));
    properties.SetBool("task_success", success);
    // The reason is passed on for successful tasks too, as the caller gave it.
    properties.SetString("task_reason", Utf8(reason));
    Track("task_result", properties);
    Flush(QStringLiteral("task_result"));
}

// CrashLogUtils calls this once the dump's upload has succeeded, so a failed upload leaves no such
// event.
void SensorCenter::TrackCrashEvent(const QString& dump_id) {
    if (!enabled_) {
        return;
    }
    PropertiesNode properties;
    properties.SetString("dump_id", Utf8(dump_id));
    Track("crash_event", properties);
    Flush(QStringLiteral("crash_event"));
}

// The default report sink of DiagnosisCenter, which calls it on the ping's pool thread. The
// credentials are therefore read there, and the flush is queued as a further task.
void SensorCenter::TrackLogInfo(const QString& content, const QString& log_type) {
    if (!enabled_) {
        return;
    }
    PropertiesNode properties;
    properties.SetString("log_type", Utf8(log_type));
    properties.SetString("which_user_id", Utf8(CurrentCredentials().GetUnionId()));
    properties.SetString("log_content", Utf8(content));
    Track("log_info", properties);
    Flush(QStringLiteral("log_info"));
}

QList<SensorEvent> SensorCenter::TakeStagedEvents() {
    QList<SensorEvent> events;
    for (const QJsonObject& record : sdk_->TakeStagedRecords()) {
        const QString type = record.value(QStringLiteral("type")).toString();
        SensorEvent event;
        // Records without an "event" member, such as a login, take their type as the name, so a
        // login appears as "login".
        event.name = record.contains(QStringLiteral("event")) ? record.value(QStringLiteral("event")).toString() : type;
        event.properties = record.value(QStringLiteral("properties")).toObject().toVariantMap();
        // The login id stands beside the properties in the record, not among them, and is copied
        // in so that callers find it in the same map as the rest.
        if (type == QLatin1String("login")) {
            event.properties.insert(QStringLiteral("login_id"), record.value(QStringLiteral("login_id")).toString());
        }
        events.append(std::move(event));
    }
    return events;
}

}  // namespace zerlin
