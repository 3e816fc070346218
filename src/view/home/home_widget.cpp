#include "view/home/home_widget.h"

#include "app/account/user_account.h"
#include "app/services/home_module_service.h"
#include "center/app_config_center.h"
#include "center/user_work_center.h"
#include "models/model_provider.h"
#include "view/widget/screen_util.h"

namespace zerlin {

HomeWidget::HomeWidget(QWidget* parent) : QWidget(parent) {
    ScreenUtil::GetInstance()->SetMainWidget(this);
    connect(HomeModuleService::GetInstance(), &HomeModuleService::SnOpenProgramWorkPath, this,
            &HomeWidget::SlOpenProgramWorkPath);
}

void HomeWidget::InitView() {}

void HomeWidget::InitData() {
    // The music platform's pair from the last run decides whether login can refresh silently.
    UserAccount::GetInstance()->LoadAccountFromSettings();
    // The works list: without it a listed file opened by path would be inserted a second time.
    UserWorkCenter::GetInstance()->LoadUserWorkInfos(true);
    LoadExportSetting();
}

void HomeWidget::LoadExportSetting() {
    const QString text =
        ModelProvider::GetInstance()->GetSettingString("project", "project_export_setting_1", QString());
    if (!text.isEmpty()) {
        AppConfigCenter::GetInstance()->SetExportSetting(ExportAudioSetting::FromJson(text));
    }
}

void HomeWidget::SlOpenProgramWorkPath(QString path) {
    UserWorkCenter::GetInstance()->OpenWork(UserWorkCenter::kOpenProjectFile, -1, path);
}

}  // namespace zerlin
