#pragma once
#include <QString>

#include <memory>

#include "app/base_presenter_interface.h"
#include "view/home/home_widget_contract.h"

namespace zerlin {

/// The home page's rules: the start-up login refresh, the answers of the login and update
/// checks, the agreement and crash-prompt settings, and the start of the crash-report upload.
/// Created by the home page without a parent; GUI thread only.
class HomeWidgetPresenter final : public BasePresenterInterface, public HomeWidgetContract::PresenterInterface {
    Q_OBJECT
public:
    /// This build's own release number, compared with the update answer's.
    static constexpr int kOwnBuildId = 42;

    explicit HomeWidgetPresenter(HomeWidgetContract::ViewInterface* view);
    ~HomeWidgetPresenter() override;

    /// The start-up login refresh.
    void InitData() override;
    void InitSn() override;
    /// Drops exactly the connections InitSn made.
    void DisconnectSignals();

    QString GetLatestCrashDumpId() override;
    int GetLatestCrashWorkId(bool clear) override;
    bool IsNotShowUploadCrashTips() override;
    bool IsFirstWorkNoticeShown() override;
    bool IsAgreeUserAgreementAndPrivacyPolicy() override;
    void SetFirstWorkNoticeShown(bool shown) override;
    void SetAgreeUserAgreementAndPrivacyPolicy(bool agreed) override;
    void UploadCrashLog(QString dump_id) override;
    void CheckUpdateVersion() override;
    void RefreshUserInfo(bool is_user_request) override;

public slots:
    void SlCheckAppUpdateFail(QString message);
    void SlCheckAppUpdateSuccess(std::shared_ptr<AppUpdateInfo> info);
    void SlLoadUserInfoFail(bool is_user_request, QString message);
    void SlLoadUserInfoSuccess(bool is_user_request);
    void SlUpdateUserAvatarImg();
    void SlUserAtBlackList();

private:
    HomeWidgetContract::ViewInterface* view_;
    QList<QMetaObject::Connection> connections_;
};

}  // namespace zerlin
