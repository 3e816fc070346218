/*
 * Brings the editor up and takes it down again. InitBaseServices sets up the settings bus, the log
 * handler and the current document that later steps lean on, and RegisterModules must run before
 * ShowHomePage, which asks the registry for the home module. ExitApplication and
 * ExitOnLaunchFailure share one guarded release; StopPoolWork then deals with background work
 * after the event loop. Crash ids cross from one run to the next: OnMinidumpWritten leaves them in
 * a file and StoreCrashReportOfLastRun moves them into the settings.
 */
#include "app/app_lifecycle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QThreadPool>

#include "app/account/token_vault.h"
#include "app/account/user_account.h"
#include "app/crash/crash_handler.h"
#include "app/desktop/desktop_file_association.h"
#include "app/module_registry.h"
#include "app/services/create_module_service.h"
#include "app/services/home_module_service.h"
#include "app/services/singer_module_service.h"
#include "app/services/tools_module_service.h"
#include "audio/audio_bridge.h"
#include "audio/audio_control.h"
#include "audio/sdk/audio_sdk.h"
#include "center/app_config_center.h"
#include "center/sensor_center.h"
#include "center/singer_handle.h"
#include "center/user_work_center.h"
#include "common/log_line.h"
#include "models/model_provider.h"
#include "models/rendering/grpc_warm_up.h"
#include "util/app_paths.h"
#include "util/file_digests.h"
#include "view/home/home_manager.h"
#include "view/home/home_widget.h"
#include "view/piano/edit_word_manager.h"
#include "view/widget/app_monitor_control.h"
#include "view/widget/zl_loading.h"
#include "view/widget/zl_toast.h"
#include "util/worker_pool.h"

namespace zerlin {

// The order matters: the providers come up before settings are read through the bus, and the works
// centre exists before SensorCenter is handed its document.
void InitBaseServices() {
    ModelProvider* bus = ModelProvider::GetInstance();
    bus->InitBaseProviders();
    InstallLogHandling();
    AppMonitorControl::GetInstance();
    ZLToast::GetInstance();
    SingerHandle::GetInstance();
    UserAccount::GetInstance()->SetTokenVault(MakeSecretServiceVault());
    // The works centre, made here, announces its document to the singing queue (which learns what
    // to sing only from the notices, so it listens before the first work opens) and to the bus.
    UserWorkCenter* works = UserWorkCenter::GetInstance();
    SensorCenter::GetInstance()->Init();
    SensorCenter::GetInstance()->SetDocument(works->CurrentDocument());
    // Until the home page reads the stored preferences, the export format of singing requests is set here.
    const QString format = bus->GetSettingString("preferences", "preferences_export_audio_fmt", QString());
    // An empty text means no format was stored, so the config centre keeps the one it has.
    if (!format.isEmpty()) {
        AppConfigCenter::GetInstance()->set_export_audio_format(format);
    }
    works->OpenWork(UserWorkCenter::kOpenNewWork, -1, QString());
}

void InstallLogHandling() {
    // The handler emits on this hub from any thread: make it here, so it lives on the GUI thread.
    ToolsModuleService::GetInstance();
    // Qt drops default-category messages of a disabled type before they reach a message handler,
    // so the handler is left with messages logged under other categories.
    QLoggingCategory* category = QLoggingCategory::defaultCategory();
    for (const QtMsgType type : {QtDebugMsg, QtWarningMsg, QtCriticalMsg, QtInfoMsg}) {
        category->setEnabled(type, false);
    }
    qInstallMessageHandler(&ZerlinMessageHandler);
}

void RegisterFileAssociation() {
    ModelProvider* bus = ModelProvider::GetInstance();
    if (bus->GetSettingInt("preferences", "file_type_5", 0) != 0) {
        return;
    }
    if (!DesktopFileAssociation::Register(QCoreApplication::applicationFilePath())) {
        ZL_LOG_WARNING("LOG_CAT_APP") << "file association not fully written";
    }
    // Set after a partial write as well, so later starts return at the check above.
    bus->SetSetting("preferences", "file_type_5", 1);
}

void RegisterModules() {
    // ShowHomePage finds no HomeManager unless this factory is registered first.
    ModuleRegistry::RegisterFactory<HomeManager>([](QObject* parent) { return new HomeManager(parent); });
    HomeModuleService::GetInstance();
    CreateModuleService::GetInstance();
    SingerModuleService::GetInstance();
    ToolsModuleService::GetInstance();
}

void RemoveLicenseFiles() {
#ifdef Q_OS_WIN
    const QDir app_dir(QCoreApplication::applicationDirPath());
    for (const char* name : {"README.txt", "GPL-V3.txt", "LGPL-v3.txt"}) {
        // Looked up beside the executable, whatever the working directory is.
        const QString path = app_dir.filePath(QLatin1String(name));
        if (QFile::exists(path)) {
            QFile::remove(path);
        }
    }
#endif
}

void ShowHomePage() {
    HomeManager* manager = ModuleRegistry::GetModule<HomeManager>(nullptr);
    if (manager == nullptr) {
        ZL_LOG_CRITICAL("LOG_CAT_APP") << "no home module";
        return;
    }
    // The widget is built on the document that is current at this moment, so the works centre must
    // already have one. It is in place before the signal tells listeners to show the page.
    manager->SetMainWidget(new HomeWidget(*UserWorkCenter::GetInstance()->CurrentDocument(), nullptr));
    emit HomeModuleService::GetInstance()->SnShowHomePageByHomeService();
}

void ReleaseForExit() {
    static bool released = false;
    if (released) {
        return;
    }
    // Set before the release starts, so a call that comes back here from a slot of SnRelease
    // returns at once. ReleaseServices called directly neither reads nor sets the flag.
    released = true;
    ReleaseServices();
}

void ReleaseServices() {
    AudioControl::GetInstance()->Release();
    AudioBridge::GetInstance()->Release();
    // Null when there is no lyrics manager, so leaving does not create one just to release it.
    if (EditWordManager* lyrics = EditWordManager::ExistingInstance()) {
        lyrics->Release();
    }
    emit ModelProvider::GetInstance()->SnRelease();
    EndGrpcWarmUp();
    ZLToast::GetInstance()->CloseToast();
    // A dialog left to static destruction would outlive the application.
    Singleton<ZLLoading>::DestroyInstance();
}

bool StopPoolWork(int wait_ms) {
    // All three kinds of work are told to stop before the single wait, so they wind down side by
    // side within wait_ms.
    UserWorkCenter::GetInstance()->CancelLoads();
    audio::sdk::cancelPrepends();
    CancelFileDigests();
    return zerlin::WaitForPools(wait_ms);
}

void ExitApplication() {
    ReleaseForExit();
    // This only asks the event loop to end: control returns to the caller, and the code after the
    // loop still runs.
    QCoreApplication::exit(0);
}

void ExitOnLaunchFailure(int success, const QString& reason) {
    // Recorded before the release steps start; the exit code is 0 on this path too.
    SensorCenter::GetInstance()->TrackLaunchStudio(success, reason, true);
    ExitApplication();
}

void ZerlinMessageHandler(QtMsgType type, const QMessageLogContext& /*context*/, const QString& message) {
    // The tag is searched for in the text itself, not in the context's category. A match goes to
    // the hub in addition to the output below, not instead of it.
    if (message.contains(QLatin1String("LOG_CAT_RENDERING"))) {
        emit ToolsModuleService::GetInstance()->SnSendRenderingLog(message);
    }
    // QDebug would put a QString in quotes and escape it; noquote passes the text on as it came.
    switch (type) {
        case QtDebugMsg:
            qDebug().noquote().nospace() << message;
            break;
        case QtWarningMsg:
            qWarning().noquote().nospace() << message;
            break;
        case QtCriticalMsg:
            qCritical().noquote().nospace() << message;
            break;
        // Info and fatal messages both land here; after a fatal one Qt ends the program once the
        // handler returns.
        default:
            qInfo().noquote().nospace() << message;
            break;
    }
}

bool OnMinidumpWritten(const char* /*dump_dir*/, const char* minidump_id, void* /*context*/,
                       const siginfo_t* /*exception_info*/, const void* /*assertion_info*/, bool succeeded) {
    // False makes the crash handler put the earlier signal handler back; true lets the signal's
    // default action end the process.
    if (!succeeded) {
        return false;
    }
    // Never create the works centre here: the handler may not allocate.
    const int work_id =
        Singleton<UserWorkCenter>::HasInstance() ? UserWorkCenter::GetInstance()->GetCurrentWorkId() : -1;
    CrashHandler::RecordPendingReport(minidump_id, work_id);
    return true;
}

void StoreCrashReportOfLastRun() {
    // Finds a report only if the crash handler was given this same folder. Taking it deletes the
    // record, so one crash is stored once, and a later one overwrites both settings.
    const auto report = CrashHandler::TakePendingReport(AppPaths::DataFilePath(QStringLiteral("win")));
    if (!report) {
        return;
    }
    ModelProvider* bus = ModelProvider::GetInstance();
    bus->SetSetting("crash_with_log", "cl_latest_crash_dump_id", report->dump_id);
    bus->SetSetting("crash_with_log", "cl_latest_crash_work_id", report->work_id);
}

}  // namespace zerlin
