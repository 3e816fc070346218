/*
 * Carries out what the user asks of the recent works and passes changes in the works centre on to
 * the view. Loading, adding and time changes arrive as signals from the centre and end in a sort
 * of the list. Renaming and deleting work on the disk first, then on the centre's records, then on
 * the view, so the list changes last. InitSn has to run before InitData, or the result of the load
 * would have no receiver.
 */
#include "view/home/user_work_widget_presenter.h"

#include <QDir>
#include <QFileInfo>

#include "center/user_work_center.h"
#include "models/user_work_info.h"
#include "util/app_paths.h"
#include "view/home/show_in_file_manager.h"

namespace zerlin {

namespace {

constexpr int kErrorToast = 3;

UserWorkCenter* Works() { return UserWorkCenter::GetInstance(); }

// QDir::rename moves folders as well as files and returns false on failure.
bool RenamePath(const QString& from, const QString& to) { return QDir().rename(from, to); }

}  // namespace

UserWorkWidgetPresenter::UserWorkWidgetPresenter(UserWorkWidgetContract::ViewInterface* view) : view_(view) {}

void UserWorkWidgetPresenter::InitData() {
    // Ended by HideLoading in SlLoadUserWorkSuccess.
    view_->ShowLoading();
    Works()->LoadUserWorkInfos(true);
}

void UserWorkWidgetPresenter::InitSn() {
    connect(Works(), &UserWorkCenter::SnLoadUserWorkInfosSuccessByWorkCenter, this,
            &UserWorkWidgetPresenter::SlLoadUserWorkSuccess);
    connect(Works(), &UserWorkCenter::SnAddNewWorkInfoByWorkCenter, this,
            [this](int id, std::shared_ptr<UserWorkInfo> info) { SlAddNewWork(uint(id), std::move(info)); });
    connect(Works(), &UserWorkCenter::SnWorkModifyTimeChanged, this, &UserWorkWidgetPresenter::SlModifyTimeChanged);
}

void UserWorkWidgetPresenter::SlLoadUserWorkSuccess(QList<std::shared_ptr<UserWorkInfo>> infos) {
    view_->ShowWorks(infos);
    // ShowWorks only appends, so the sort comes before the loading state ends.
    view_->SortWorks();
    view_->HideLoading();
}

void UserWorkWidgetPresenter::SlAddNewWork(uint /*id*/, std::shared_ptr<UserWorkInfo> info) {
    view_->AddWorkItem(std::move(info));
    view_->SortWorks();
}

void UserWorkWidgetPresenter::SlModifyTimeChanged() { view_->SortWorks(); }

// Renames the work's own folder first, if it has one, then the file, and undoes the first step
// when the second fails. Record and view change only after both have worked.
void UserWorkWidgetPresenter::RenameWork(int id, QString name) {
    const std::shared_ptr<UserWorkInfo> info = Works()->GetWorkInfo(id);
    if (info == nullptr) {
        view_->ShowToast(QStringLiteral("工程不存在，重命名失败"), kErrorToast);
        return;
    }
    const QString path = info->path;
    if (!QFileInfo::exists(path)) {
        view_->ShowToast(QStringLiteral("指定工程文件不存在!"), kErrorToast);
        return;
    }
    const QString old_name = AppPaths::CompleteBaseName(path);
    // An unchanged name ends silently, with no toast and no disk access beyond the existence
    // check.
    if (name == old_name) {
        return;
    }
    if (name.isEmpty()) {
        view_->ShowToast(QStringLiteral("名称不能为空"), kErrorToast);
        return;
    }
    // The name becomes a folder and a file name: anything that would lead elsewhere is refused.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String(".") ||
        name == QLatin1String("..")) {
        view_->ShowToast(QStringLiteral("重命名失败，请重新尝试更换名称～"), kErrorToast);
        return;
    }
    const QString folder = AppPaths::AbsoluteDirOf(path);
    const QString extension = AppPaths::FileSuffix(path);
    // Only a folder that carries the work's name belongs to the work; a work opened from any
    // other folder keeps that folder and gets only its file renamed.
    const bool own_folder = QFileInfo(folder).fileName() == old_name;
    QString new_folder = folder;
    if (own_folder) {
        // With the name Tune, /w/Song/Song.abc gets the folder /w/Tune, while /w/Misc/Song.abc
        // keeps /w/Misc.
        new_folder = QDir(AppPaths::ParentDirOf(path)).filePath(name);
        if (QFileInfo::exists(new_folder)) {
            view_->ShowToast(name + QStringLiteral("目录已存在，请更换名称。"), kErrorToast);
            return;
        }
        if (!RenamePath(folder, new_folder)) {
            view_->ShowToast(name + QStringLiteral("目录已存在，请更换名称。"), kErrorToast);
            return;
        }
    }
    // A failed file rename puts the folder back, so the record keeps pointing at the work.
    const auto undo_folder = [&] {
        // Without a folder rename new_folder equals folder and there is nothing to put back.
        if (own_folder) {
            RenamePath(new_folder, folder);
        }
    };
    // By now the folder may have moved, so the old file is looked up under its new location:
    // /w/Tune/Song.abc becomes /w/Tune/Tune.abc.
    const QString source = QDir(new_folder).filePath(AppPaths::EnsureSuffix(old_name, extension));
    const QString target = AppPaths::ToNativeSeparators(QDir(new_folder).filePath(AppPaths::EnsureSuffix(name, extension)));
    if (QFileInfo::exists(target)) {
        undo_folder();
        view_->ShowToast(name + QStringLiteral("文件已存在，请更换名称。"), kErrorToast);
        return;
    }
    if (!AppPaths::ReplaceFile(source, target, false)) {
        undo_folder();
        view_->ShowToast(QStringLiteral("重命名失败，请重新尝试更换名称～"), kErrorToast);
        return;
    }
    // The record goes first, because an entry without a row reads its name from there later.
    Works()->UpdateWorkInfoPath(id, target);
    view_->RenameWorkItem(id, target);
}

void UserWorkWidgetPresenter::DeleteWorks(QList<int> ids, bool delete_file) {
    // Must come before the records are deleted, since the paths are looked up through them. Ids
    // without a record are skipped.
    if (delete_file) {
        for (int id : ids) {
            if (const std::shared_ptr<UserWorkInfo> info = Works()->GetWorkInfo(id)) {
                AppPaths::MoveToTrash(info->path);
            }
        }
    }
    Works()->DeleteUserWorkInfos(ids);
    view_->RemoveWorkItems(ids);
}

void UserWorkWidgetPresenter::ExploreWork(int id) {
    const std::shared_ptr<UserWorkInfo> info = Works()->GetWorkInfo(id);
    // An unknown id ends quietly; a missing file gets a toast.
    if (info == nullptr) {
        return;
    }
    if (!QFileInfo::exists(info->path)) {
        view_->ShowToast(QStringLiteral("文件不存在，无法查看"), kErrorToast);
        return;
    }
    ShowInFileManager(info->path);
}

}  // namespace zerlin
