// Start-up only: the application object with its single-instance check and three start-up
// stages, the crash handler around the event loop, and a clean release at the end.
//
// ZERLIN_EXIT_AFTER_START=1 closes the windows as soon as start-up has finished (used by the
// start-up tests); the exit code is 1 when the settings provider did not come up.
// ZERLIN_FIRST_EXPOSE_FILE: see app/first_expose_probe.h (start-up benchmark).
#include <QApplication>
#include <QMimeDatabase>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/app_lifecycle.h"
#include "app/first_expose_probe.h"
#include "app/crash/crash_handler.h"
#include "app/qt_translations.h"
#include "app/services/home_module_service.h"
#include "app/zerlin_application.h"
#include "audio/audio_bridge.h"
#include "center/sensor_center.h"
#include "center/user_work_center.h"
#include "models/model_provider.h"
#include "models/rendering/grpc_warm_up.h"
#include "util/app_paths.h"
#include "util/engine_log.h"
#include "util/worker_pool.h"

namespace {

void QuitOnceStarted() {
    QObject::connect(zerlin::HomeModuleService::GetInstance(),
                     &zerlin::HomeModuleService::SnShowHomePageByHomeService, qApp, [] {
                         // Queued behind the rest of the last stage, the argument file included.
                         QTimer::singleShot(0, qApp, [] {
                             if (zerlin::ModelProvider::GetInstance()->GetLocalProvider() == nullptr) {
                                 QCoreApplication::exit(1);
                                 return;
                             }
                             QApplication::closeAllWindows();
                         });
                     });
}

// Pool work that did not stop in time may still use what the normal end would destroy: the
// process ends here instead, with what it has written so far on disk.
[[noreturn]] void LeaveNow(int code) {
    qWarning("Pool work still running at quit; leaving without waiting for it");
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace

int main(int argc, char** argv) {
    zerlin::InitEngineLog(argc > 0 ? argv[0] : "zerlin");
    auto app = std::make_unique<zerlin::ZerlinApplication>(argc, argv);
    zerlin::FirstExposeProbe::InstallIfAsked();
    zerlin::InstallQtChineseTranslations(app.get());
    // gRPC starts beside the first start-up stage, so the rendering provider's start, which the
    // later stages wait for, finds it running.
    zerlin::StartGrpcWarmUp();
    if (!app->InitZerlin(argc, argv)) {
        // A file that could not be handed over must not look opened.
        const int code = app->hand_over_failed() ? 1 : 0;
        zerlin::EndGrpcWarmUp();
        // Only start-up work is on the pool here (the gRPC warm-up).
        if (!zerlin::WaitForPools(zerlin::kPoolWaitOnQuitMs)) {
            LeaveNow(code);
        }
        app.reset();
        return code;
    }
    // An icon named without a file suffix has its type read from the MIME database, which is parsed
    // on first use (a few milliseconds): parsed on the pool while the start-up stages wait.
    zerlin::WorkerPool()->start([] { QMimeDatabase().mimeTypeForName(QStringLiteral("image/svg+xml")); });
    // Made here, on the GUI thread, before the rendering threads first reach them.
    zerlin::UserWorkCenter::GetInstance();
    zerlin::SensorCenter::GetInstance();
    zerlin::StoreCrashReportOfLastRun();
    if (qEnvironmentVariableIntValue("ZERLIN_EXIT_AFTER_START") == 1) {
        QuitOnceStarted();
    }
    QObject::connect(app.get(), &QCoreApplication::aboutToQuit, app.get(), [] { zerlin::ReleaseForExit(); });

    int code = 0;
    {
        const zerlin::CrashHandler crash_handler(zerlin::AppPaths::DataFilePath(QStringLiteral("win")),
                                                 &zerlin::OnMinidumpWritten, nullptr);
        code = app->exec();
    }
    // The event loop has stopped. A work still being opened is of no use now: its load stops at
    // its next step (saves finish). Then wait for the released provider threads and the pool
    // work here so none of them outlives the application object; what can stop (a label
    // prepend, a digest) stops, leaving its files as they were, and the wait has an end.
    zerlin::UserWorkCenter::GetInstance()->CancelLoads();
    zerlin::ModelProvider::GetInstance()->WaitForProviderThreads();
    if (!zerlin::StopPoolWork()) {
        LeaveNow(code);
    }
    zerlin::AudioBridge::GetInstance()->ReleaseAudioSdk();
    app.reset();
    return code;
}
