// Start-up only: the application object, the provider bus with its settings, network and
// rendering providers, the main window, and a clean release when the window closes.
//
// ZERLIN_EXIT_AFTER_START=1 closes the window as soon as start-up has finished (used by the
// start-up test); the exit code is 1 when the settings provider did not come up.
#include <QObject>
#include <QTimer>

#include "app/zerlin_application.h"
#include "audio/audio_bridge.h"
#include "audio/audio_control.h"
#include "center/sensor_center.h"
#include "center/user_work_center.h"
#include "models/model_provider.h"
#include "util/engine_log.h"
#include "util/pinyin/pinyin_preload.h"
#include "view/main_window/main_window.h"
#include "view/widgets/zl_toast.h"

int main(int argc, char** argv) {
    zerlin::InitEngineLog(argc > 0 ? argv[0] : "zerlin");
    zerlin::ZerlinApplication app(argc, argv);

    zerlin::ModelProvider* bus = zerlin::ModelProvider::GetInstance();
    bus->InitLocalProvider();
    zerlin::ZlToast::GetInstance();
    // Made here, on the GUI thread, before the rendering threads first reach them.
    zerlin::UserWorkCenter::GetInstance();
    zerlin::SensorCenter::GetInstance();
    // Lyric conversion needs the pinyin and phone tables; load them off the GUI thread.
    zerlin::PreloadDictionaries();

    zerlin::MainWindow window;
    const bool exit_after_start = qEnvironmentVariableIntValue("ZERLIN_EXIT_AFTER_START") == 1;
    // Each provider starts once the one before it has reported: rendering after the network,
    // the works database and template works after rendering.
    QObject::connect(bus, &zerlin::ModelProvider::SnNetworkInitSuccess, bus, [bus] { bus->InitGrpcProvider(); });
    QObject::connect(bus, &zerlin::ModelProvider::SnGrpcInitSuccess, &window, [&window, bus, exit_after_start] {
        bus->InitBaseProviders();
        // The engine and its hooks come up before any screen can play.
        zerlin::AudioControl::GetInstance();
        zerlin::AudioBridge::GetInstance()->InitAudioSdk();
        window.show();
        if (exit_after_start) {
            if (bus->GetLocalProvider() == nullptr) {
                QCoreApplication::exit(1);
                return;
            }
            QTimer::singleShot(0, &window, &QWidget::close);
        }
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, bus, [bus] {
        zerlin::AudioControl::GetInstance()->Release();
        zerlin::AudioBridge::GetInstance()->Release();
        emit bus->SnRelease();
        zerlin::ZlToast::GetInstance()->CloseToast();
    });
    bus->InitNetworkProvider();

    const int code = app.exec();
    // The event loop has stopped: wait for the released provider threads here so none of
    // them outlives the application object.
    bus->WaitForProviderThreads();
    zerlin::AudioBridge::GetInstance()->ReleaseAudioSdk();
    return code;
}
