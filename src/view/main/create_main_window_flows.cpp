// The editing window's work flows: new, open, save, the unsaved-changes question, the recent and
// example works, and the two cloud-task entries.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QStandardPaths>

#include "audio/audio_bridge.h"
#include "audio/audio_control.h"
#include "center/sensor_center.h"
#include "center/user_work_center.h"
#include "common/app_constants.h"
#include "common/log_line.h"
#include "models/model_provider.h"
#include "models/template_work_info.h"
#include "models/user_work_info.h"
#include "view/dialog/common_confirm_dialog.h"
#include "view/dialog/file_chooser.h"
#include "view/dialog/save_tips_dialog.h"
#include "view/dialog/task_setting_dialogs.h"
#include "view/main/create_main_presenter.h"
#include "view/main/create_main_window.h"
#include "view/task/task_loading.h"
#include "view/task/task_model.h"
#include "view/widget/zl_toast.h"
#include "models/local_provider.h"

namespace zerlin {
namespace {

// Moves the editing window from one work to another and hands audio files to the cloud tasks. A
// leaving action started here requests a pause, records itself in `pending_action_` with its path
// and id, and runs at once if the work is unchanged. Otherwise the unsaved-changes question
// decides, and a save continues the action from SaveWorkSuccess. Opening and saving are requests
// to UserWorkCenter; save results come back through the view methods. The task entries check the
// audio's length first, then a settings dialog starts the task.
constexpr char kCreateMainWindowFlowsCategory[] = "LOG_CAT_CREATE";
// One key per purpose, so choosing a folder for one kind of file does not move the start folder of
// the others.
constexpr char kImportWorkKey[] = "preferences_import_work_path";
constexpr char kExportWorkKey[] = "preferences_export_work_path";
constexpr char kA2MFolderKey[] = "preferences_import_a2m_path";
constexpr char kSplitFolderKey[] = "preferences_import_bgm_split_path";
// Both limits are themselves accepted: 5.0 s and 300.0 s pass, 4.9 s and 300.1 s bring up the
// limit dialog.
constexpr double kMinTaskSeconds = 5.0;
constexpr double kMaxTaskSeconds = 300.0;

ModelProvider* Bus() { return ModelProvider::GetInstance(); }
UserWorkCenter* Works() { return UserWorkCenter::GetInstance(); }

/// The stored folder, else the user's `fallback` folder.
QString StartFolder(const char* key, QStandardPaths::StandardLocation fallback) {
    return FileChooser::StartFolder(Bus()->GetSettingString(kPreferencesGroup, key, QString()), fallback);
}

/// The open work's name for a save dialog: its file's name without the suffix, or the untitled name.
QString WorkFileName() {
    // Only the last suffix goes: "song.v2.zrlp3" is suggested as "song.v2".
    const QString path = Works()->GetWorkPath(Works()->GetCurrentWorkId());
    return path.isEmpty() ? CreateMainWindow::tr("未命名工程") : QFileInfo(path).completeBaseName();
}

// Opening accepts both suffixes, while the save dialog offers zrlp3 alone.
QString ProjectFilter() { return CreateMainWindow::tr("工程文件 (*.zrlp3 *.zrlp)"); }

// Needs the path as the caller gave it. The resolved path is filled in by the time a task starts,
// so testing that one would never report the menu entry.
QString TaskOrigin(const QString& given_path) {
    return given_path.isEmpty() ? QStringLiteral("菜单栏入口") : QStringLiteral("右键音频入口");
}

}  // namespace

// ==== Leaving the open work

void CreateMainWindow::StartLeavingAction(int action, const QString& path, int id) {
    // Requested before the question, so playback is asked to pause even if the user then cancels.
    emit AudioControl::GetInstance()->ForcePause();
    // All three fields are written on every start, so no path or id of an earlier action is left
    // behind. They must be set before ShowSaveDialog, whose answer can run the action before it
    // returns.
    pending_action_ = action;
    pending_path_ = path;
    pending_work_id_ = id;
    if (presenter_->IsWorkChanged()) {
        ShowSaveDialog();
        return;
    }
    RunPendingAction();
}

void CreateMainWindow::NewWork() { StartLeavingAction(kNewWork, QString(), -1); }

// No path is known yet: the file chooser opens only after the unsaved-changes question is settled.
void CreateMainWindow::OpenProject() { StartLeavingAction(kOpenChosenFile, QString(), -1); }

void CreateMainWindow::OpenDropWork(QString path) { StartLeavingAction(kOpenPath, path, -1); }

void CreateMainWindow::SlOpenProgramWorkPath(QString path) { OpenDropWork(std::move(path)); }

void CreateMainWindow::OpenRecentWork(int id, QString path) { StartLeavingAction(kOpenRecent, path, id); }

void CreateMainWindow::OpenExampleWork(QString path) { StartLeavingAction(kOpenExample, path, -1); }

// Answer 1 saves, and the pending action waits for SaveWorkSuccess. Answer 0 goes straight on
// without saving.
void CreateMainWindow::ShowSaveDialog() {
    // The dialog deletes itself when it closes.
    QPointer<SaveTipsDialog> dialog = new SaveTipsDialog(this);
    const int answer = dialog->exec();
    // The QPointer turns null once the dialog has deleted itself, and deleting null does nothing.
    // If the dialog's own deletion is still queued, it is freed here.
    delete dialog.data();
    if (answer == 1) {
        SaveWorks();
    } else if (answer == 0) {
        CheckSaveState(true);
    }
    // -1 ("取消"): the window and the work stay as they are.
}

void CreateMainWindow::CheckSaveState(bool saved) {
    // The order must match PendingAction, whose value is the index: kOpenRecent is 4 and picks
    // "save works for open recent: ". A new action needs its text at the same position.
    static const char* const kWhat[] = {"save works for quit: ",         "save works for open works: ",
                                        "save works for new works: ",    "save works for open drop: ",
                                        "save works for open recent: ", "save works for open example: "};
    // Keeps kNothing (6) away from the table, which ends at index 5.
    if (pending_action_ >= kQuit && pending_action_ < kNothing) {
        ZL_LOG_DEBUG(kCreateMainWindowFlowsCategory) << kWhat[pending_action_] << saved;
    }
    RunPendingAction();
}

void CreateMainWindow::RunPendingAction() {
    switch (pending_action_) {
        case kQuit:
            QuitEditor();
            break;
        case kOpenChosenFile:
            // No loading display here, as the chooser may be cancelled; OpenExistWorks shows it
            // once a path is chosen.
            OpenExistWorks();
            break;
        case kNewWork:
            Works()->OpenWork(UserWorkCenter::kOpenNewWork, -1, QString());
            break;
        case kOpenPath:
            ShowLoading();
            Works()->OpenWork(UserWorkCenter::kOpenProjectFile, -1, pending_path_);
            break;
        case kOpenRecent:
            ShowLoading();
            // The one open request that passes an id along with the path; the others send -1.
            Works()->OpenWork(UserWorkCenter::kOpenListedWork, pending_work_id_, pending_path_);
            break;
        case kOpenExample:
            ShowLoading();
            Works()->OpenWork(UserWorkCenter::kOpenTemplateWork, -1, pending_path_);
            break;
        default:
            break;
    }
}

void CreateMainWindow::OpenExistWorks() {
    const QString path = FileChooser::OpenFile(this, tr("打开工程"),
                                              StartFolder(kImportWorkKey, QStandardPaths::DocumentsLocation),
                                              ProjectFilter());
    ZL_LOG_DEBUG(kCreateMainWindowFlowsCategory) << "open works file path: " << path;
    // Cancelling leaves before the folder is stored or the loading display appears.
    if (path.isEmpty()) {
        return;
    }
    // The folder is stored, not the file: "/music/a/song.zrlp" leaves "/music/a" for next time.
    Bus()->SetSetting(kPreferencesGroup, kImportWorkKey, QFileInfo(path).absolutePath());
    ShowLoading();
    Works()->OpenWork(UserWorkCenter::kOpenProjectFile, -1, path);
}

// ==== Saving

void CreateMainWindow::SaveWorks() {
    const int id = Works()->GetCurrentWorkId();
    // A work that has never had a file goes through the save dialog, as an ordinary save and not a
    // save-as.
    if (Works()->IsWorkPathEmpty(id)) {
        SaveWorksToLocal(false);
        return;
    }
    ShowLoading();
    Works()->SaveWork2File(id, Works()->GetWorkPath(id), false);
}

void CreateMainWindow::SaveWorksToLocal(bool save_as) {
    emit AudioControl::GetInstance()->ForcePause();
    // The dialog opens in that folder with the work's name as the file name.
    const QString suggested = QDir(StartFolder(kExportWorkKey, QStandardPaths::DocumentsLocation))
                                  .filePath(WorkFileName());
    const QString path = FileChooser::SaveFile(this, save_as ? tr("工程另存为") : tr("工程保存"), suggested,
                                               tr("工程文件 (*.zrlp3)"), QStringLiteral("zrlp3"));
    if (path.isEmpty()) {
        return;  // a pending action stays recorded and does not run
    }
    Bus()->SetSetting(kPreferencesGroup, kExportWorkKey, QFileInfo(path).absolutePath());
    ShowLoading();
    Works()->SaveWork2File(Works()->GetCurrentWorkId(), path, save_as);
}

void CreateMainWindow::SaveWorkSuccess(bool save_as) {
    HideLoading();
    // Only an ordinary save clears the changed state, and does so before any pending action
    // continues. After a save-as the state stays as it was.
    if (!save_as) {
        presenter_->SetWorkChanged(false);
    }
    // The success toast is for a save made for its own sake; with an action pending, that action
    // follows directly.
    if (pending_action_ == kNothing) {
        ShowToast(save_as ? tr("工程另存成功") : tr("工程保存成功"), 0);
    } else {
        CheckSaveState(true);
    }
    UpdateWindowTitle();
}

void CreateMainWindow::SaveWorkFail(QString /*path*/, QString text) {
    HideLoading();
    // Going on after a failed save would quit or replace the work and lose the unsaved changes:
    // say so and stay.
    ShowToast(text, 1);
    // Forgets the leaving action, so a later successful save ends with its toast instead of
    // quitting or opening something.
    pending_action_ = kNothing;
}

void CreateMainWindow::AskOverwriteChangedWork(int id, QString path) {
    // The save has stopped for an answer, so the loading display goes until the user agrees to
    // overwrite.
    HideLoading();
    // Opened, not run: the answer comes as an event, and a pending quit waits for it.
    auto* question = new CommonConfirmDialog(
        this, tr("“%1”在打开或上次保存后已被其他程序修改，是否用当前内容覆盖？").arg(QFileInfo(path).fileName()));
    question->setObjectName(QStringLiteral("changed_on_disk_question"));
    // The id and path are captured by value because this method has returned by the time the
    // answer comes. Accepting repeats the save with the last argument true, and `pending_action_`
    // is still there for SaveWorkSuccess. Refusing goes through SaveWorkFail, which drops it.
    connect(question, &QDialog::finished, this, [this, id, path](int result) {
        if (result == QDialog::Accepted) {
            ShowLoading();
            Works()->SaveWork2File(id, path, false, true);
            return;
        }
        SaveWorkFail(path, tr("文件已被其他程序修改，未保存，可另存为~"));
    });
    question->open();
}

// ==== Recent and example works

void CreateMainWindow::RefreshRecentWorks(QList<std::shared_ptr<UserWorkInfo>> infos) {
    if (recent_menu_ == nullptr) {
        return;
    }
    // Clearing also deletes the old actions, since the menu owns them, and their connections go
    // with them.
    recent_menu_->clear();
    // With 20 entries the first 15 are taken. A null entry adds no action but still uses up one of
    // the 15 places.
    for (int i = 0; i < infos.size() && i < kMaxRecentWorks; ++i) {
        AddRecentWork(infos.at(i));
    }
}

void CreateMainWindow::AddRecentWork(std::shared_ptr<UserWorkInfo> info) {
    if (recent_menu_ == nullptr || !info) {
        return;
    }
    const QString name = QFileInfo(info->path).completeBaseName();
    auto* action = new QAction(name, recent_menu_);
    action->setObjectName(name);
    // The menu shows only the base name, so two works of the same name look alike; the full path
    // kept here tells them apart when one is triggered.
    action->setData(info->path);
    recent_menu_->addAction(action);
    const int id = info->id;
    connect(action, &QAction::triggered, this, [this, id, action] { OpenRecentWork(id, action->data().toString()); });
}

void CreateMainWindow::LoadExampleWorks(QList<std::shared_ptr<TemplateWorkInfo>> works) {
    if (example_menu_ == nullptr) {
        return;
    }
    // Appends without clearing, so each call adds to what the menu already holds.
    for (const auto& work : works) {
        if (!work) {
            continue;
        }
        const QString name = QFileInfo(work->project_path).completeBaseName();
        auto* action = new QAction(name, example_menu_);
        action->setObjectName(name);
        action->setData(work->project_path);
        example_menu_->addAction(action);
        connect(action, &QAction::triggered, this, [this, action] { OpenExampleWork(action->data().toString()); });
    }
}

// ==== Cloud-task entries

QString CreateMainWindow::CheckTaskAudio(const QString& given_path, const char* folder_key, double* duration) {
    QString path = given_path;
    // A given path skips both the chooser and the stored folder; only a file picked here changes
    // where the next chooser starts.
    if (path.isEmpty()) {
        const QString filter =
            QStringLiteral("音频文件 (%1);;所有文件 (*.*)").arg(QLatin1String(kAudioImportFilter));
        path = FileChooser::OpenFile(this, tr("导入音频"), StartFolder(folder_key, QStandardPaths::MusicLocation),
                                     filter);
        if (path.isEmpty()) {
            return {};
        }
        // Stored before the length check, so a file that is then refused still sets the folder.
        Bus()->SetSetting(kPreferencesGroup, folder_key, QFileInfo(path).absolutePath());
    }
    QString problem;
    *duration = AudioBridge::GetInstance()->GetAudioFileDuration(path, &problem);
    // Written as a negation so that NaN is refused too; `*duration <= 0` would let it through.
    if (!(*duration > 0)) {
        ShowToast(problem.isEmpty() ? tr("音频文件读取错误") : tr("音频文件读取错误：%1").arg(problem), ZLToast::kError);
        return {};
    }
    if (*duration < kMinTaskSeconds || *duration > kMaxTaskSeconds) {
        auto* limit = new DryLimitDialog(this);
        limit->show();
        return {};
    }
    return path;
}

void CreateMainWindow::AddA2MTask(QString path, std::shared_ptr<AudioPattern> pattern) {
    double duration = 0;
    const QString resolved = CheckTaskAudio(path, kA2MFolderKey, &duration);
    if (resolved.isEmpty()) {
        return;
    }
    auto* dialog = new DryToMidiDialog(this);
    // Both paths are kept: `path` tells where the request came from, `resolved` is the audio to
    // process. The task starts only from this signal, after the method has returned, hence the
    // copies.
    connect(dialog, &DryToMidiDialog::StartCovert, this, [this, path, resolved, pattern, duration](bool apply) {
        StartA2MTask(path, resolved, pattern, duration, apply);
    });
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}

void CreateMainWindow::AddWaveSplitTask(QString path, QString name) {
    double duration = 0;
    const QString resolved = CheckTaskAudio(path, kSplitFolderKey, &duration);
    if (resolved.isEmpty()) {
        return;
    }
    auto* dialog = new VocalBgmSeparateDialog(this);
    // `name` may be empty, as it is from the Tools menu, and is passed on unchanged.
    connect(dialog, &VocalBgmSeparateDialog::postSettingResult, this,
            [this, path, resolved, name, duration](const QString& folder, const QString& format) {
                StartWaveSplitTask(path, resolved, name, duration, folder, format);
            });
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}

void CreateMainWindow::StartA2MTask(const QString& given_path, const QString& path,
                                    std::shared_ptr<AudioPattern> pattern, double duration, bool apply_pitch_line) {
    SensorCenter::GetInstance()->TrackTaskEvent(QStringLiteral("人声转midi"), TaskOrigin(given_path));
    // The three empty strings stand where the split task passes its folder, format and name.
    auto task = std::make_shared<TaskModel>(QStringLiteral("wav2midi"), path, QString(), QString(), QString(),
                                            apply_pitch_line, pattern);
    task->SetDuration(static_cast<float>(duration));
    task_loading_->AddTask(task);
}

void CreateMainWindow::StartWaveSplitTask(const QString& given_path, const QString& path, const QString& name,
                                          double duration, const QString& folder, const QString& format) {
    SensorCenter::GetInstance()->TrackTaskEvent(QStringLiteral("人声伴奏分离"), TaskOrigin(given_path));
    // A split has no pattern to return to, so it passes null, and the flag that the MIDI task
    // takes from its dialog is fixed to true.
    auto task = std::make_shared<TaskModel>(QStringLiteral("wavsplit"), path, folder, format, name, true, nullptr);
    task->SetDuration(static_cast<float>(duration));
    task_loading_->AddTask(task);
}

}  // namespace zerlin
