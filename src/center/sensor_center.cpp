#include "center/sensor_center.h"

#include <QStringList>
#include <QUuid>

#include <shared_mutex>

#include "app/account/user_account.h"
#include "center/user_work_center.h"
#include "common/log_line.h"
#include "models/model_provider.h"
#include "util/app_paths.h"
#include "works/bean/ai_singer.h"
#include "works/bean/sing_track.h"
#include "works/bean/singer_list.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

QString SingerNamesOfCurrentWork() {
    const std::shared_ptr<Work> work = UserWorkCenter::GetInstance()->GetCurrentWork();
    if (!work) {
        return {};
    }
    QStringList names;
    // Called from rendering pool threads while the editor may change the tracks.
    std::shared_lock<std::shared_mutex> model_lock(work->model_mutex());
    for (const std::shared_ptr<Track>& track : work->GetSingTracks()) {
        const auto* sing_track = dynamic_cast<const SingTrack*>(track.get());
        if (sing_track == nullptr) {
            continue;
        }
        if (const auto singer = SingerList::GetInstance()->FindSinger(sing_track->singer_id())) {
            names.append(singer->name());
        }
    }
    return names.join(QLatin1Char('-'));
}

}  // namespace

SensorCenter::SensorCenter(QObject* parent) : QObject(parent) {
    enabled_ = ModelProvider::GetInstance()->GetSettingBool("crash_with_log", "cl_need_sensor_flush", true);
    since_start_.start();
}

// The flush-now arguments have nothing to flush to: every event is staged until it is taken.
void SensorCenter::TrackStartCreate(bool /*flush_now*/, bool from_background) {
    if (enabled_) {
        Stage({QStringLiteral("start_create"), {{QStringLiteral("from_background"), from_background}}});
    }
}

void SensorCenter::TrackExitCreate(double seconds, bool /*flush_now*/) {
    if (enabled_) {
        Stage({QStringLiteral("exit_create"), {{QStringLiteral("using_time"), seconds}}});
    }
}

void SensorCenter::TrackGoToMainPage(const QString& reason) {
    if (enabled_) {
        Stage({QStringLiteral("go_to_main_page"), {{QStringLiteral("which_failed_reason"), reason}}});
    }
}

void SensorCenter::Exit() {
    if (enabled_) {
        Stage({QStringLiteral("exit_studio"), {{QStringLiteral("using_time"), since_start_.elapsed() / 1000.0}}});
    }
    // Queued, as a real flush would answer: the caller connects after or before calling.
    QMetaObject::invokeMethod(this, &SensorCenter::ExitSensorSuccess, Qt::QueuedConnection);
}

void SensorCenter::TrackFinishRendering(int32_t result, const QString& reason, int64_t elapsed_ms) {
    if (!enabled_) {
        return;
    }
    SensorEvent event{QStringLiteral("finish_rendering"), {}};
    event.properties.insert(QStringLiteral("is_successful"), result == 1);
    event.properties.insert(QStringLiteral("which_failed_reason"), reason);
    event.properties.insert(QStringLiteral("which_font"), SingerNamesOfCurrentWork());
    event.properties.insert(QStringLiteral("how_long_rendering"), static_cast<double>(elapsed_ms));
    Stage(std::move(event));
}

void SensorCenter::TrackExportFile(bool success, const QString& reason, bool adjusted,
                                   const QStringList& edited_params, int rendering_times,
                                   int rendering_failed_times, const QString& seconds, const QString& file_name,
                                   const QString& export_way) {
    if (!enabled_) {
        return;
    }
    QStringList singers;
    int sing_tracks = 0;
    if (const std::shared_ptr<Work> work = UserWorkCenter::GetInstance()->GetCurrentWork()) {
        std::shared_lock<std::shared_mutex> model_lock(work->model_mutex());
        for (const std::shared_ptr<Track>& track : work->GetSingTracks()) {
            const auto* sing_track = dynamic_cast<const SingTrack*>(track.get());
            if (sing_track == nullptr) {
                continue;
            }
            ++sing_tracks;
            // A singer missing from the catalogue still counts, by its id.
            const auto singer = SingerList::GetInstance()->FindSinger(sing_track->singer_id());
            const QString name = singer ? singer->name() : sing_track->singer_id();
            if (!singers.contains(name)) {
                singers.append(name);
            }
        }
    }
    bool is_number = false;
    double elapsed = seconds.toDouble(&is_number);
    if (!is_number) {
        elapsed = 0;
    }
    SensorEvent event{QStringLiteral("export_file"), {}};
    event.properties.insert(QStringLiteral("is_successful"), success);
    event.properties.insert(QStringLiteral("which_failed_reason"), reason);
    event.properties.insert(QStringLiteral("is_adjusted"), adjusted);
    event.properties.insert(QStringLiteral("which_para"), edited_params.join(QLatin1Char('-')));
    event.properties.insert(QStringLiteral("rendering_times"), rendering_times);
    event.properties.insert(QStringLiteral("rendering_failed_times"), rendering_failed_times);
    event.properties.insert(QStringLiteral("how_long_exporting"), elapsed);
    event.properties.insert(QStringLiteral("how_many_font_use"), static_cast<qint64>(singers.size()));
    event.properties.insert(QStringLiteral("how_many_track"), sing_tracks);
    event.properties.insert(QStringLiteral("font_id"), singers.join(QLatin1Char('-')));
    event.properties.insert(QStringLiteral("file_name"), file_name);
    event.properties.insert(QStringLiteral("which_way_export"), export_way);
    Stage(std::move(event));
}

void SensorCenter::TrackDrawNote() {
    if (enabled_) {
        Stage({QStringLiteral("draw_note"), {}});
    }
}

void SensorCenter::TrackChangeParams(const QString& params_type) {
    if (!enabled_) {
        return;
    }
    SensorEvent event{QStringLiteral("change_params"), {}};
    event.properties.insert(QStringLiteral("params_type"), params_type);
    Stage(std::move(event));
}

void SensorCenter::TrackChangeParamsTool(const QString& params_type, const QString& use_tool) {
    if (!enabled_) {
        return;
    }
    SensorEvent event{QStringLiteral("change_params_tool"), {}};
    event.properties.insert(QStringLiteral("params_type"), params_type);
    event.properties.insert(QStringLiteral("use_tool"), use_tool);
    Stage(std::move(event));
}

void SensorCenter::TrackImportAudio(bool success, const QString& reason, bool material) {
    TrackImport(QStringLiteral("import_audio"), success, reason, material);
}

void SensorCenter::TrackImportMidi(bool success, const QString& reason, bool material) {
    TrackImport(QStringLiteral("import_midi"), success, reason, material);
}

void SensorCenter::TrackImport(const QString& name, bool success, const QString& reason, bool material) {
    if (!enabled_) {
        return;
    }
    SensorEvent event{name, {}};
    event.properties.insert(QStringLiteral("is_successful"), success);
    event.properties.insert(QStringLiteral("which_failed_reason"), reason);
    event.properties.insert(QStringLiteral("is_material_drop"), material);
    ZL_LOG_DEBUG("LOG_CAT_SENSOR") << name << " is_successful=" << success << " which_failed_reason=" << reason
                                   << " is_material_drop=" << material;
    Stage(std::move(event));
}

void SensorCenter::TrackSendChat(const QString& text) {
    if (!enabled_) {
        return;
    }
    SensorEvent event{QStringLiteral("send_chat"), {}};
    event.properties.insert(QStringLiteral("chat_content"), text);
    Stage(std::move(event));
}

void SensorCenter::TrackClickLike(bool like) {
    if (!enabled_) {
        return;
    }
    SensorEvent event{QStringLiteral("click_like"), {}};
    event.properties.insert(QStringLiteral("is_like"), like);
    Stage(std::move(event));
}

void SensorCenter::TrackClickLogin() {
    if (enabled_) {
        Stage({QStringLiteral("click_login"), {}});
    }
}

void SensorCenter::TrackClickBanner(const QString& url) {
    if (!enabled_) {
        return;
    }
    SensorEvent event{QStringLiteral("click_banner"), {}};
    event.properties.insert(QStringLiteral("which_url"), url);
    event.properties.insert(QStringLiteral("which_user_id"), UserAccount::GetInstance()->GetUnionId());
    Stage(std::move(event));
}

void SensorCenter::TrackClickHistory() {
    if (enabled_) {
        Stage({QStringLiteral("click_history"), {}});
    }
}

void SensorCenter::TrackClickChat() {
    if (enabled_) {
        Stage({QStringLiteral("click_chat"), {}});
    }
}

void SensorCenter::TrackClickMaterial() {
    if (enabled_) {
        Stage({QStringLiteral("click_material"), {}});
    }
}

void SensorCenter::TrackClickKeyboard() {
    if (enabled_) {
        Stage({QStringLiteral("click_keyboard"), {}});
    }
}

void SensorCenter::TrackTaskEvent(const QString& task_type, const QString& origin) {
    if (enabled_) {
        Stage({QStringLiteral("task_event"),
               {{QStringLiteral("task_type"), task_type}, {QStringLiteral("task_from"), origin}}});
    }
}

void SensorCenter::TrackTaskResult(const QString& task_type, bool success, const QString& reason) {
    if (enabled_) {
        Stage({QStringLiteral("task_result"),
               {{QStringLiteral("task_type"), task_type},
                {QStringLiteral("task_success"), success},
                {QStringLiteral("task_reason"), reason}}});
    }
}

void SensorCenter::TrackLogin() {
    if (!enabled_) {
        return;
    }
    SensorEvent event{QStringLiteral("login"), {}};
    event.properties.insert(QStringLiteral("user_id"), UserAccount::GetInstance()->GetUnionId());
    Stage(std::move(event));
}

void SensorCenter::TrackCrashEvent(const QString& dump_id) {
    if (!enabled_) {
        return;
    }
    SensorEvent event{QStringLiteral("crash_event"), {}};
    event.properties.insert(QStringLiteral("dump_id"), dump_id);
    Stage(std::move(event));
}

void SensorCenter::Init() {
    if (!enabled_) {
        return;
    }
    AppPaths::SensorsDir();  // creates the folder
    ModelProvider* bus = ModelProvider::GetInstance();
    QString code = bus->GetSettingString("app_setting", "app_setting_unique_code", QString());
    if (code.isEmpty()) {
        code = QUuid::createUuid().toString(QUuid::WithBraces);
        bus->SetSetting("app_setting", "app_setting_unique_code", code);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    unique_code_ = code;
}

QString SensorCenter::GetUniqueCode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return unique_code_;
}

void SensorCenter::TrackLaunchStudio(int& success, const QString& reason, bool /*exiting*/) {
    if (!enabled_) {
        return;
    }
    const bool first = ModelProvider::GetInstance()->GetSettingBool("app_setting", "app_setting_is_first_start", true);
    if (first) {
        Stage({QStringLiteral("AppInstall"), {}});
    }
    SensorEvent event{QStringLiteral("launch_studio"), {}};
    event.properties.insert(QStringLiteral("is_first_time"), first);
    event.properties.insert(QStringLiteral("is_successful"), success != 0);
    event.properties.insert(QStringLiteral("which_failed_reason"), reason);
    Stage(std::move(event));
}

QList<SensorEvent> SensorCenter::TakeStagedEvents() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(staged_, {});
}

void SensorCenter::Stage(SensorEvent event) {
    std::lock_guard<std::mutex> lock(mutex_);
    staged_.append(std::move(event));
}

}  // namespace zerlin
