#include "view/home/home_widget.h"

#include "app/account/user_account.h"
#include "app/services/home_module_service.h"
#include "center/user_work_center.h"

namespace zerlin {

HomeWidget::HomeWidget(QWidget* parent) : QWidget(parent) {
    connect(HomeModuleService::GetInstance(), &HomeModuleService::SnOpenProgramWorkPath, this,
            &HomeWidget::SlOpenProgramWorkPath);
}

void HomeWidget::InitView() {}

void HomeWidget::InitData() {
    // The music platform's pair from the last run decides whether login can refresh silently.
    UserAccount::GetInstance()->LoadAccountFromSettings();
}

void HomeWidget::SlOpenProgramWorkPath(QString path) {
    UserWorkCenter::GetInstance()->OpenWork(UserWorkCenter::kOpenProjectFile, -1, path);
}

}  // namespace zerlin
