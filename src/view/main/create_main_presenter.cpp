/*
 * Links the editing window to the works centre, the create service, the model provider and the
 * document's undo signals: requests and answers come in as signals and go out as view calls.
 * Whether the open work has unsaved changes is kept in two flags shown as one. The undo stack
 * drives the first in both directions, while an edit outside the stack sets the second, which
 * stays set until SetWorkChanged(false). Works lists are filtered against the open project's path
 * before they reach the view.
 */
#include "view/main/create_main_presenter.h"

#include "app/services/create_module_service.h"
#include "center/user_work_center.h"
#include "common/log_line.h"
#include "document/document.h"
#include "models/model_provider.h"
#include "models/user_work_info.h"
#include "works/bean/work.h"

namespace zerlin {
namespace {

constexpr char kCreateMainPresenterCategory[] = "LOG_CAT_CREATE";

// Empty when the document holds no work, so callers can compare or log the path without a null
// check.
QString WorkPath(const Document& document) {
    const std::shared_ptr<Work> work = document.work();
    return work ? work->project_file_path() : QString();
}

}  // namespace

// Both loads answer through signals, so InitSn has to have run first for the results to reach the
// view.
void CreateMainPresenter::InitData() {
    UserWorkCenter::GetInstance()->LoadUserWorkInfos(false);
    emit ModelProvider::GetInstance()->SnReqLoadTemplateWorksByResource();
}

void CreateMainPresenter::SetWorkChanged(bool changed) {
    work_changed_ = changed;
    if (!changed) {
        // Cleared before SetClean(): a CleanChanged emitted during that call reads both flags and
        // would otherwise still report unsaved changes.
        changed_outside_stack_ = false;
        document_.SetClean();
    }
    // Needed even if the stack already stood at its clean mark, when only the outside flag
    // changed.
    view_->ShowUnsavedChanges(IsWorkChanged());
}

// Call it once: a second call would connect each handler again and run it twice per signal. The
// presenter is the receiver throughout, so destroying it cuts the connections before view_ can
// dangle.
void CreateMainPresenter::InitSn() {
    CreateModuleService* create = CreateModuleService::GetInstance();
    UserWorkCenter* works = UserWorkCenter::GetInstance();
    Document* undo = &document_;
    connect(create, &CreateModuleService::SnOpenDropWorks, this, [this](const QString& path) { view_->OpenDropWork(path); });
    connect(create, &CreateModuleService::SnOpenProjectByCreateService, this,
            [this](UserWorkCenter::WorkOpenType type, int id, const QString& path) {
                view_->ShowCreateWindow();
                UserWorkCenter::GetInstance()->OpenWork(type, id, path);
            });
    connect(works, &UserWorkCenter::SnOpenWorkSuccessByWorkCenter, this,
            [this](int, std::shared_ptr<Work>, bool already_open) {
                // No work was put into the window, so work_shown_ stays as it was; the failure
                // call also takes the loading indicator away.
                if (already_open) {
                    view_->OpenWorkFail(tr("当前工程已打开"));
                    return;
                }
                work_shown_ = true;
                view_->OpenWorkSuccess(document_.work());
            });
    connect(works, &UserWorkCenter::SnOpenWorkFailByWorkCenter, this,
            [this](const QString& path, const QString& reason) {
                ZL_LOG_DEBUG(kCreateMainPresenterCategory) << " open exist works fail path: " << path << " reason: " << reason;
                view_->OpenWorkFail(reason);
                // After a first successful open, a failure only shows its message and the window
                // keeps its work.
                if (!work_shown_) {
                    // The window came up for this open and has no work to show: a new one, not none.
                    UserWorkCenter::GetInstance()->OpenWork(UserWorkCenter::kOpenNewWork, -1, QString());
                }
            });
    connect(works, &UserWorkCenter::SnSaveWork2FileSuccessByWorkCenter, this, [this](bool save_as) {
        ZL_LOG_DEBUG(kCreateMainPresenterCategory) << "save works success: " << WorkPath(document_);
        view_->SaveWorkSuccess(save_as);
    });
    connect(works, &UserWorkCenter::SnSaveWork2FileFailByWorkCenter, this,
            [this](const QString& path, const QString& text, bool) {
                ZL_LOG_DEBUG(kCreateMainPresenterCategory) << "save works fail: " << path << " error: " << text;
                view_->SaveWorkFail(path, text);
            });
    connect(works, &UserWorkCenter::SnSaveWork2FileChangedOnDiskByWorkCenter, this, [this](int id, const QString& path) {
        ZL_LOG_DEBUG(kCreateMainPresenterCategory) << "save works: file changed on disk: " << path;
        view_->AskOverwriteChangedWork(id, path);
    });
    connect(undo, &Document::OccursChanged, this,
            [](int index) { ZL_LOG_DEBUG(kCreateMainPresenterCategory) << "undo stack occurs changed: " << index; });
    // Changed exactly when the stack stands elsewhere than at the last open or save; an index
    // alone cannot tell (undoing back to 0 after a save is a change).
    connect(undo, &Document::CleanChanged, this, [this](bool clean) {
        // Saved at index 3, an undo to 2 gives clean = false and a redo to 3 gives true. Even then
        // the work counts as changed while the outside flag is set.
        work_changed_ = !clean;
        view_->ShowUnsavedChanges(IsWorkChanged());
    });
    connect(undo, &Document::ChangedOutsideStack, this, [this] {
        changed_outside_stack_ = true;
        view_->ShowUnsavedChanges(true);
    });
    connect(works, &UserWorkCenter::SnLoadUserWorkInfosSuccessByWorkCenter, this,
            &CreateMainPresenter::SlLoadUserWorkInfosSuccess);
    connect(works, &UserWorkCenter::SnAddNewWorkInfoByWorkCenter, this, &CreateMainPresenter::SlAddNewWorkInfo);
    connect(create, &CreateModuleService::SnMaxPianoArea, this, [this] { view_->MaxPianoArea(); });
    connect(ModelProvider::GetInstance(), &ModelProvider::SnRepLoadTemplateWorksSuccessByResource, this,
            [this](const QList<std::shared_ptr<TemplateWorkInfo>>& list) { view_->LoadExampleWorks(list); });
    connect(create, &CreateModuleService::SnAddA2MTask, this,
            [this](const QString& path, std::shared_ptr<AudioPattern> pattern) {
                view_->AddA2MTask(path, std::move(pattern));
            });
    connect(create, &CreateModuleService::SnAddWaveSplitTask, this,
            [this](const QString& path, const QString& name) { view_->AddWaveSplitTask(path, name); });
}

// Keeps the incoming order, which decides the entries that fit into the view's first 15. With A, B
// and C listed and B open, the view gets A and C. Null entries are dropped too.
void CreateMainPresenter::SlLoadUserWorkInfosSuccess(QList<std::shared_ptr<UserWorkInfo>> infos) {
    const QString current = WorkPath(document_);
    QList<std::shared_ptr<UserWorkInfo>> others;
    for (const auto& info : infos) {
        if (info && info->path != current) {
            others.append(info);
        }
    }
    view_->RefreshRecentWorks(others);
}

// Applies the list load's filter to a single entry, so the open work does not turn up among its
// own recent works.
void CreateMainPresenter::SlAddNewWorkInfo(int /*id*/, std::shared_ptr<UserWorkInfo> info) {
    if (info && info->path != WorkPath(document_)) {
        view_->AddRecentWork(std::move(info));
    }
}

}  // namespace zerlin
