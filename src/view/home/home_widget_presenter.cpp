/*
 * Turns settings and network answers into calls on the home page's view. Requests go out as
 * signals on the shared ModelProvider, and the slots wired in InitSn receive the answers, so
 * InitSn has to run before InitData for the first login answer to be heard. A login refresh shows
 * the loading state, and the success, failure and blacklist slots each take it down. An update
 * answer ends in either an update result or the crash-restore offer.
 */
#include "view/home/home_widget_presenter.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include "app/account/user_account.h"
#include "app/services/home_module_service.h"
#include "audio/ai_tag_control.h"
#include "center/crash_log_utils.h"
#include "center/sensor_center.h"
#include "models/model_provider.h"
#include "util/app_paths.h"
#include "view/widget/zl_toast.h"

namespace zerlin {

namespace {
// These strings address values already stored on users' machines; changing one makes the saved
// setting read as its default again.
constexpr char kCrashGroup[] = "crash_with_log";
constexpr char kAccountGroup[] = "account_1";
constexpr char kAgreementShownKey[] = "account_is_have_show_create_agreement1";
constexpr char kAgreedKey[] = "account_is_agree_user_agreement_and_privacy_policy";

// One object serves as both settings store and signal hub, so requests are made by emitting its
// signals from here.
ModelProvider* Bus() { return ModelProvider::GetInstance(); }
}  // namespace

// The view is borrowed: it is never deleted here and has to outlive the connections made in
// InitSn.
HomeWidgetPresenter::HomeWidgetPresenter(HomeWidgetContract::ViewInterface* view) : view_(view) {}

HomeWidgetPresenter::~HomeWidgetPresenter() = default;

void HomeWidgetPresenter::InitData() { RefreshUserInfo(false); }

// The handles are kept so that DisconnectSignals can drop them one by one. A second call would
// overwrite them while the first connections stay live, so disconnect before calling again.
void HomeWidgetPresenter::InitSn() {
    HomeModuleService* home = HomeModuleService::GetInstance();
    connections_ = {
        connect(home, &HomeModuleService::SnUserMaroviaAvatarImgUpdateByHomeService, this,
                &HomeWidgetPresenter::SlUpdateUserAvatarImg),
        connect(home, &HomeModuleService::SnUserEventAtBlackListByHomeService, this,
                &HomeWidgetPresenter::SlUserAtBlackList),
        connect(Bus(), &ModelProvider::SnRepRefreshUserInfoWithMaroviaTokenFailByNet, this,
                &HomeWidgetPresenter::SlLoadUserInfoFail),
        connect(Bus(), &ModelProvider::SnRepRefreshUserInfoWithMaroviaTokenSuccessByNet, this,
                &HomeWidgetPresenter::SlLoadUserInfoSuccess),
        connect(Bus(), &ModelProvider::SnRepCheckUpdateVersionFailByNet, this,
                &HomeWidgetPresenter::SlCheckAppUpdateFail),
        connect(Bus(), &ModelProvider::SnRepCheckUpdateVersionSuccessByNet, this,
                &HomeWidgetPresenter::SlCheckAppUpdateSuccess),
    };
}

void HomeWidgetPresenter::DisconnectSignals() {
    for (const QMetaObject::Connection& connection : connections_) {
        disconnect(connection);
    }
    // Emptying the list makes a repeated call do nothing.
    connections_.clear();
}

QString HomeWidgetPresenter::GetLatestCrashDumpId() {
    return Bus()->GetSettingString(kCrashGroup, "cl_latest_crash_dump_id", QString());
}

// An id of 0 stands for no recorded work, so the setting is written only when there is something
// to clear.
int HomeWidgetPresenter::GetLatestCrashWorkId(bool clear) {
    const int id = Bus()->GetSettingInt(kCrashGroup, "cl_latest_crash_work_id", 0);
    if (clear && id != 0) {
        Bus()->SetSetting(kCrashGroup, "cl_latest_crash_work_id", 0);
    }
    return id;
}

bool HomeWidgetPresenter::IsNotShowUploadCrashTips() {
    return Bus()->GetSettingBool(kCrashGroup, "cl_is_nr_show_upload_crash_tips", false);
}

bool HomeWidgetPresenter::IsFirstWorkNoticeShown() {
    return Bus()->GetSettingBool(kAccountGroup, kAgreementShownKey, false);
}

bool HomeWidgetPresenter::IsAgreeUserAgreementAndPrivacyPolicy() {
    return Bus()->GetSettingBool(kAccountGroup, kAgreedKey, false);
}

void HomeWidgetPresenter::SetFirstWorkNoticeShown(bool shown) {
    Bus()->SetSetting(kAccountGroup, kAgreementShownKey, shown);
}

void HomeWidgetPresenter::SetAgreeUserAgreementAndPrivacyPolicy(bool agreed) {
    Bus()->SetSetting(kAccountGroup, kAgreedKey, agreed);
}

// Reads the work id without clearing it, so a later restore offer can still find it.
void HomeWidgetPresenter::UploadCrashLog(QString dump_id) {
    const bool with_work = Bus()->GetSettingBool(kCrashGroup, "cl_is_upload_crash_pro_file", false);
    CrashLogUtils::GetInstance()->UploadCrashLogWithProFile(dump_id, GetLatestCrashWorkId(false), with_work);
}

void HomeWidgetPresenter::CheckUpdateVersion() { emit Bus()->SnReqCheckUpdateVersionByNet(); }

// `is_user_request` travels with the request; the failure slot uses it to decide whether to show a
// message.
void HomeWidgetPresenter::RefreshUserInfo(bool is_user_request) {
    view_->ShowLoading();
    emit Bus()->SnReqRefreshUserInfoWithMaroviaTokenByNet(false, is_user_request);
}

void HomeWidgetPresenter::SlCheckAppUpdateFail(QString /*message*/) { view_->ShowRestProject(); }

// Each path through here makes exactly one closing call, ShowUpdateResult or ShowRestProject. A
// new early return needs one too, or the start-up prompts stop there. A null answer is handled
// like a failed check.
void HomeWidgetPresenter::SlCheckAppUpdateSuccess(std::shared_ptr<AppUpdateInfo> info) {
    if (info == nullptr) {
        view_->ShowRestProject();
        return;
    }
    if (!info->events().isEmpty()) {
        const QDir image_dir(AppPaths::HeadImgDir());
        for (const AppEventInfo& event : info->events()) {
            // Without an address there is nothing to fetch; a name that is not a plain file would
            // leave the image folder.
            const QString name = QUrl(event.image()).fileName();
            if (name.isEmpty() || name == QLatin1String("..") || name == QLatin1String(".")) {
                continue;
            }
            const QString local = image_dir.filePath(name);
            // A picture already in the folder is not fetched again, so repeated starts cost no
            // download.
            if (!QFile::exists(local)) {
                emit Bus()->SnReqDownloadFileByNet(event.image(), local, NetworkProvider::DOWNLOAD_EVENT_IMAGE, name);
            }
        }
        // Gets the full list, including events whose picture was skipped above or is still
        // downloading.
        view_->ShowAppEvents(info->events());
    }
    // Stored before the release is compared, because the branches below return early.
    AITagControl::GetInstance()->setTagUrl(info->ai_tag_url());
    AITagControl::GetInstance()->setTagMd5(info->ai_tag_md5());

    const AppReleaseInfo& release = info->release();
    // With an own number of 42, an answer of 41 or 42 means no update, while 43 goes on to the
    // checks below.
    if (release.build_id() <= kOwnBuildId) {
        view_->ShowUpdateResult(false, release);
        return;
    }
    // The default -1 means no release was set aside. If 43 was, an optional 43 stays quiet, but a
    // forced 43 or any 44 is still shown.
    const int ignored = Bus()->GetSettingInt("app_version", "app_version_ignore_version_code", -1);
    if (!release.forced() && release.build_id() == ignored) {
        // The user set this release aside; the crash-restore offer must still come.
        view_->ShowRestProject();
        return;
    }
    view_->ShowUpdateResult(true, release);
}

// A failed background refresh stays silent; only one the user asked for shows its message.
void HomeWidgetPresenter::SlLoadUserInfoFail(bool is_user_request, QString message) {
    if (is_user_request && !message.isEmpty()) {
        ZLToast::GetInstance()->ShowToast(1, message);
    }
    // A failure alone does not reset the agreement: with a still valid token both settings
    // survive, otherwise the next login starts from an unaccepted state.
    if (!UserAccount::GetInstance()->IsMaroviaTokenValid()) {
        SetFirstWorkNoticeShown(false);
        SetAgreeUserAgreementAndPrivacyPolicy(false);
    }
    view_->RefreshLoginState();
    view_->HideLoading();
}

void HomeWidgetPresenter::SlLoadUserInfoSuccess(bool is_user_request) {
    SensorCenter::GetInstance()->TrackLogin();
    view_->OnLoadUserInfoSuccess(is_user_request);
    view_->HideLoading();
}

void HomeWidgetPresenter::SlUpdateUserAvatarImg() { view_->RefreshUserAvatar(); }

void HomeWidgetPresenter::SlUserAtBlackList() {
    view_->ShowBlackUserDialog();
    view_->HideLoading();
}

}  // namespace zerlin
