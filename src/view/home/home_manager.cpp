#include "view/home/home_manager.h"

#include <QMessageBox>

#include "app/app_lifecycle.h"
#include "app/services/home_module_service.h"
#include "audio/audio_bridge.h"
#include "audio/audio_control.h"
#include "center/sensor_center.h"
#include "common/log_line.h"
#include "models/model_provider.h"
#include "view/home/home_widget.h"
#include "view/main_window/main_window.h"

namespace zerlin {

HomeManager::HomeManager(QObject* parent) : ModuleManagerInterface(parent) {
    connect(HomeModuleService::GetInstance(), &HomeModuleService::SnShowHomePageByHomeService, this,
            &HomeManager::SlShowHomePage);
}

HomeManager::~HomeManager() = default;

void HomeManager::SetMainWidget(QWidget* widget) {
    auto* home = qobject_cast<HomeWidget*>(widget);
    if (home == nullptr) {
        ZL_LOG_WARNING("LOG_CAT_APP") << "home manager: not a home widget";
        return;
    }
    home_widget_.reset(home);
    home_widget_->InitView();
    home_widget_->InitData();
}

void HomeManager::SlShowHomePage() {
    AudioControl::GetInstance();
    const bool started = audio_starter_ ? audio_starter_() : AudioBridge::GetInstance()->InitAudioSdk();
    if (!started) {
        QMessageBox box(QMessageBox::Warning, tr("错误信息"), tr("AudioSDK加载失败！请检查是否接入音频输出设备"),
                        QMessageBox::Ok);
        box.exec();
        const QString reason = QStringLiteral("Init audio sdk failed.");
        if (launch_failure_exit_) {
            launch_failure_exit_(0, reason);
        } else {
            ExitOnLaunchFailure(0, reason);
        }
        return;
    }
    if (!main_window_) {
        main_window_ = std::make_unique<MainWindow>();
    }
    main_window_->show();
    int success = 1;
    SensorCenter::GetInstance()->TrackLaunchStudio(success, QString(), false);
    ModelProvider::GetInstance()->SetSetting("app_setting", "app_setting_is_first_start", false);
}

}  // namespace zerlin
