/*
 * Owns the home page until it deletes itself, and shows it once the audio engine runs.
 * SetMainWidget prepares the page, and the service's signal later triggers SlShowHomePage, which
 * either shows it or ends the launch. The page pointer is a QPointer, so it turns null by itself
 * when the page goes.
 */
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

namespace zerlin {

HomeManager::HomeManager(QObject* parent) : ModuleManagerInterface(parent) {
    connect(HomeModuleService::GetInstance(), &HomeModuleService::SnShowHomePageByHomeService, this,
            &HomeManager::SlShowHomePage);
}

HomeManager::~HomeManager() {
    // Left when the process ends without the page's hand-over or exit (a failed launch).
    delete home_widget_.data();
}

HomeWidget* HomeManager::home_widget() const { return home_widget_.data(); }

void HomeManager::SetMainWidget(QWidget* widget) {
    auto* home = qobject_cast<HomeWidget*>(widget);
    if (home == nullptr) {
        ZL_LOG_WARNING("LOG_CAT_APP") << "home manager: not a home widget";
        return;
    }
    // A page set earlier is destroyed first, so the manager holds one page at a time; deleting
    // null does nothing.
    delete home_widget_.data();
    home_widget_ = home;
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
        // Even if a replaced exit function returns, the page stays hidden and the first-start
        // setting below is left untouched.
        return;
    }
    if (home_widget_) {
        // The editing window comes only when the page opens or creates a work.
        home_widget_->show();
    }
    int success = 1;
    SensorCenter::GetInstance()->TrackLaunchStudio(success, QString(), false);
    ModelProvider::GetInstance()->SetSetting("app_setting", "app_setting_is_first_start", false);
}

}  // namespace zerlin
