#include "view/main/create_main_presenter.h"

#include "app/services/create_module_service.h"
#include "app/services/undo_module_service.h"
#include "center/user_work_center.h"
#include "common/log_line.h"

namespace zerlin {

void CreateMainPresenter::InitSn() {
    CreateModuleService* create = CreateModuleService::GetInstance();
    UserWorkCenter* works = UserWorkCenter::GetInstance();
    connect(create, &CreateModuleService::SnOpenProjectByCreateService, this,
            [this](UserWorkCenter::WorkOpenType type, int id, const QString& path) {
                view_->ShowCreateWindow();
                UserWorkCenter::GetInstance()->OpenWork(type, id, path);
            });
    connect(works, &UserWorkCenter::SnOpenWorkSuccessByWorkCenter, this,
            [this](int, std::shared_ptr<Work>, bool already_open) {
                if (already_open) {
                    view_->OpenWorkFail(tr("当前工程已打开"));
                    return;
                }
                view_->OpenWorkSuccess(UserWorkCenter::GetInstance()->GetCurrentWork());
            });
    connect(works, &UserWorkCenter::SnOpenWorkFailByWorkCenter, this,
            [this](const QString& path, const QString& reason) {
                ZL_LOG_DEBUG("LOG_CAT_CREATE") << " open exist works fail path: " << path << " reason: " << reason;
                view_->OpenWorkFail(reason);
            });
    connect(UndoModuleService::GetInstance(), &UndoModuleService::OccursChanged, this, [this](int index) {
        ZL_LOG_DEBUG("LOG_CAT_CREATE") << "undo stack occurs changed: " << index;
        if (index != 0) {
            work_changed_ = true;
        }
    });
    connect(create, &CreateModuleService::SnMaxPianoArea, this, [this] { view_->MaxPianoArea(); });
}

}  // namespace zerlin
