/*
 * Splits the home page into a view side that draws and a presenter side that reads settings and
 * starts network checks. The checks return nothing to their caller; their outcome arrives later as
 * calls on the view side, which must therefore stay alive while answers can still come.
 */
#pragma once
#include <QList>
#include <QString>

#include <memory>

#include "app/base_view_interface.h"
#include "models/network/app_update_info.h"

namespace zerlin {

/// The home page's view and presenter contract.
class HomeWidgetContract {
public:
    class ViewInterface : public BaseViewInterface {
    public:
        /// The crash-restore offer, made once the update check has had its say.
        virtual void ShowRestProject() = 0;
        virtual void ShowUpdateResult(bool has_update, const AppReleaseInfo& release) = 0;
        virtual void ShowAppEvents(const QList<AppEventInfo>& events) = 0;
        virtual void RefreshLoginState() = 0;
        virtual void OnLoadUserInfoSuccess(bool is_user_request) = 0;
        virtual void RefreshUserAvatar() = 0;
        virtual void ShowBlackUserDialog() = 0;
    };

    class PresenterInterface {
    public:
        virtual ~PresenterInterface() = default;
        virtual QString GetLatestCrashDumpId() = 0;
        // With `clear` the read is one-time: the id is returned and the stored one reset, so the
        // next call gives 0.
        virtual int GetLatestCrashWorkId(bool clear) = 0;
        virtual bool IsNotShowUploadCrashTips() = 0;
        virtual bool IsFirstWorkNoticeShown() = 0;
        virtual bool IsAgreeUserAgreementAndPrivacyPolicy() = 0;
        virtual void SetFirstWorkNoticeShown(bool shown) = 0;
        virtual void SetAgreeUserAgreementAndPrivacyPolicy(bool agreed) = 0;
        virtual void UploadCrashLog(QString dump_id) = 0;
        virtual void CheckUpdateVersion() = 0;
        virtual void RefreshUserInfo(bool is_user_request) = 0;
    };
};

}  // namespace zerlin
