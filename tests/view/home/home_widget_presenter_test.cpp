// The home page's presenter against a recording view, with the bus answered by the test.
#include "view/home/home_widget_presenter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include "app/account/user_account.h"
#include "app/services/home_module_service.h"
#include "center/sensor_center.h"
#include "home_test_env.h"
#include "models/network/network_provider.h"
#include "util/app_paths.h"
#include "view/widget/zl_toast.h"
#include "support/model_bus.h"

namespace {

using zerlin::AppEventInfo;
using zerlin::AppReleaseInfo;
using zerlin::AppUpdateInfo;
using zerlin::HomeWidgetPresenter;
using zerlin::ModelProvider;
using zerlin::UserAccount;
using zerlin::testing::BusLog;


/// The home page as the presenter sees it: every call, by name and argument.
class RecordingHomeView : public zerlin::HomeWidgetContract::ViewInterface {
public:
    // Calls are kept in arrival order with their arguments written into the text, so one list
    // comparison checks order and content together.
    QStringList calls;

    // InitView and InitData leave no entry, so the exact lists expected below need not allow for
    // them.
    void InitView() override {}
    void InitData() override {}
    void ShowLoading() override { calls.append(QStringLiteral("ShowLoading")); }
    void HideLoading() override { calls.append(QStringLiteral("HideLoading")); }
    void ShowRestProject() override { calls.append(QStringLiteral("ShowRestProject")); }
    void ShowUpdateResult(bool has_update, const AppReleaseInfo& release) override {
        // A bool goes through arg() as a number: an update to build 43 is recorded as
        // "ShowUpdateResult(1,43)", no update as "ShowUpdateResult(0,42)".
        calls.append(QStringLiteral("ShowUpdateResult(%1,%2)").arg(has_update).arg(release.build_id()));
    }
    void ShowAppEvents(const QList<AppEventInfo>& events) override {
        calls.append(QStringLiteral("ShowAppEvents(%1)").arg(events.size()));
    }
    void RefreshLoginState() override { calls.append(QStringLiteral("RefreshLoginState")); }
    void OnLoadUserInfoSuccess(bool is_user_request) override {
        calls.append(QStringLiteral("OnLoadUserInfoSuccess(%1)").arg(is_user_request));
    }
    void RefreshUserAvatar() override { calls.append(QStringLiteral("RefreshUserAvatar")); }
    void ShowBlackUserDialog() override { calls.append(QStringLiteral("ShowBlackUserDialog")); }
};

// Builds the answer to an update check. With the default empty event list the presenter makes no
// ShowAppEvents call, which is why the update cases can expect a single entry.
std::shared_ptr<AppUpdateInfo> UpdateWith(int build_id, bool forced, QList<AppEventInfo> events = {}) {
    auto info = std::make_shared<AppUpdateInfo>();
    AppReleaseInfo release;
    release.set_build_id(build_id);
    release.set_forced(forced);
    info->set_release(release);
    info->set_events(events);
    return info;
}

class HomeWidgetPresenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The three requests a test may look for are logged, not answered here; a test emits the
        // reply signals itself. InitSn has to run before that, because it connects the presenter
        // to those replies.
        log_.Record("Refresh", &ModelProvider::SnReqRefreshUserInfoWithMaroviaTokenByNet);
        log_.Record("Download", &ModelProvider::SnReqDownloadFileByNet);
        log_.Record("Update", &ModelProvider::SnReqCheckUpdateVersionByNet);
        presenter_.InitSn();
    }

    // Member order matters. The environment is built first and destroyed last, so the presenter
    // and the log are gone before the bus is released and its threads are waited for. The view
    // comes before the presenter, which holds its address.
    zerlin::testing::HomeTestEnv env_;
    BusLog log_;
    RecordingHomeView view_;
    HomeWidgetPresenter presenter_{&view_};
};

TEST_F(HomeWidgetPresenterTest, StartRefreshesTheLoginSilently) {
    presenter_.InitData();
    // No reply has been emitted yet, so the loading indicator is still up; HideLoading comes with
    // the answer, whether success or failure.
    EXPECT_EQ(view_.calls, QStringList{QStringLiteral("ShowLoading")});
    ASSERT_EQ(log_.Names(), QStringList{QStringLiteral("Refresh")});
    EXPECT_EQ(log_.Entries().first().args, (QVariantList{false, false}));
    // Count is used here because the log already holds the refresh request from InitData.
    presenter_.CheckUpdateVersion();
    EXPECT_EQ(log_.Count(QStringLiteral("Update")), 1);
}

TEST_F(HomeWidgetPresenterTest, UpdateAnswersLeadToTheUpdateDialogOrTheRestoreOffer) {
    // The table turns on build 42. Builds 41 and 42 are reported as no update, and forcing 41 does
    // not change that. A newer build is offered unless its id equals the ignored one and it is not
    // forced: 43 with 43 ignored leads to the restore offer, 44 with 43 ignored is still shown.
    struct Case {
        const char* name;
        int build_id;
        bool forced;
        // The value -1 equals none of the build ids in the table, so nothing is ignored in those
        // rows.
        int ignored;
        QString call;
    };
    const Case cases[] = {
        {"own build", 42, false, -1, "ShowUpdateResult(0,42)"},
        {"older build", 41, true, -1, "ShowUpdateResult(0,41)"},
        {"newer build", 43, false, -1, "ShowUpdateResult(1,43)"},
        {"ignored, not forced", 43, false, 43, "ShowRestProject"},
        {"ignored but forced", 43, true, 43, "ShowUpdateResult(1,43)"},
        {"another ignored", 44, false, 43, "ShowUpdateResult(1,44)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written on every pass, so the previous row's ignored build cannot leak into this one,
        // and before the emit, because the presenter has decided by the time the emit returns.
        Bus()->SetSetting("app_version", "app_version_ignore_version_code", c.ignored);
        view_.calls.clear();
        emit Bus()->SnRepCheckUpdateVersionSuccessByNet(UpdateWith(c.build_id, c.forced));
        EXPECT_EQ(view_.calls, QStringList{c.call});
    }
    view_.calls.clear();
    // A failed check ends like an ignored build: the restore offer is the single call, and the
    // failure text is not passed to the view.
    emit Bus()->SnRepCheckUpdateVersionFailByNet(QStringLiteral("网络错误"));
    EXPECT_EQ(view_.calls, QStringList{QStringLiteral("ShowRestProject")});
}

TEST_F(HomeWidgetPresenterTest, EventImagesAreFetchedOnlyWhenNotYetKept) {
    const QDir images(zerlin::AppPaths::HeadImgDir());
    // An empty file is enough, since the test only needs the name to exist. The name is the last
    // part of the image URL, kept.png.
    QFile kept(images.filePath(QStringLiteral("kept.png")));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    AppEventInfo old_event;
    old_event.set_image(QStringLiteral("https://cdn.example/e/kept.png"));
    AppEventInfo new_event;
    new_event.set_image(QStringLiteral("https://cdn.example/e/new.png"));
    // An event without an image still counts in ShowAppEvents(3) but must not cause a download.
    AppEventInfo no_image;

    emit Bus()->SnRepCheckUpdateVersionSuccessByNet(UpdateWith(42, false, {old_event, new_event, no_image}));
    // The events reach the view before the update result.
    EXPECT_EQ(view_.calls, (QStringList{QStringLiteral("ShowAppEvents(3)"), QStringLiteral("ShowUpdateResult(0,42)")}));
    // Three events give one request: the first image is on disk and the third event has none.
    ASSERT_EQ(log_.Names(), QStringList{QStringLiteral("Download")});
    const QVariantList& args = log_.Entries().first().args;
    EXPECT_EQ(args.value(0).toString(), new_event.image());
    // The target is the image folder plus the last part of the URL, so the next check can find the
    // file by that same name.
    EXPECT_EQ(args.value(1).toString(), images.filePath(QStringLiteral("new.png")));
    EXPECT_EQ(args.value(2).value<zerlin::NetworkProvider::DOWNLOAD_TYPE>(),
              zerlin::NetworkProvider::DOWNLOAD_EVENT_IMAGE);
    EXPECT_EQ(args.value(3).toString(), QStringLiteral("new.png"));
}

TEST_F(HomeWidgetPresenterTest, OnlyAFailedRefreshTheUserAskedForShowsItsMessage) {
    // Both tokens are set, so the failure below must leave the consent alone; the next test
    // empties the refresh token to get the opposite.
    UserAccount::GetInstance()->SetMaroviaToken(QStringLiteral("a"), QStringLiteral("r"));
    presenter_.SetAgreeUserAgreementAndPrivacyPolicy(true);
    // The first argument says whether the user asked for the refresh. With false the view still
    // leaves its loading state, but no toast appears.
    emit Bus()->SnRepRefreshUserInfoWithMaroviaTokenFailByNet(false, QStringLiteral("start-up failure"));
    EXPECT_TRUE(zerlin::ZLToast::GetInstance()->CurrentText().isEmpty());
    EXPECT_EQ(view_.calls, (QStringList{QStringLiteral("RefreshLoginState"), QStringLiteral("HideLoading")}));
    EXPECT_TRUE(presenter_.IsAgreeUserAgreementAndPrivacyPolicy()) << "a valid platform token keeps the consent";

    emit Bus()->SnRepRefreshUserInfoWithMaroviaTokenFailByNet(true, QStringLiteral("登录失败"));
    EXPECT_EQ(zerlin::ZLToast::GetInstance()->CurrentText(), QStringLiteral("登录失败"));
}

TEST_F(HomeWidgetPresenterTest, AFailedRefreshWithAnExpiredPlatformTokenAsksForBothConsentsAgain) {
    presenter_.SetAgreeUserAgreementAndPrivacyPolicy(true);
    // Both flags are set to true first, so finding them false afterwards proves a reset and not
    // merely a default.
    presenter_.SetFirstWorkNoticeShown(true);
    // An empty refresh token alone is enough for the presenter to treat the login as expired; the
    // access token is not touched here.
    UserAccount::GetInstance()->SetMaroviaRefreshToken(QString());
    emit Bus()->SnRepRefreshUserInfoWithMaroviaTokenFailByNet(false, QString());
    EXPECT_FALSE(presenter_.IsAgreeUserAgreementAndPrivacyPolicy());
    EXPECT_FALSE(presenter_.IsFirstWorkNoticeShown());
}

TEST_F(HomeWidgetPresenterTest, LoginAvatarAndBlackListReachTheView) {
    // The reply's flag is passed on, hence the 1 in OnLoadUserInfoSuccess(1). The avatar and
    // black-list signals come from the home service instead of the bus, and the black list hides
    // the loading indicator as well.
    emit Bus()->SnRepRefreshUserInfoWithMaroviaTokenSuccessByNet(true);
    emit zerlin::HomeModuleService::GetInstance()->SnUserMaroviaAvatarImgUpdateByHomeService();
    emit zerlin::HomeModuleService::GetInstance()->SnUserEventAtBlackListByHomeService();
    EXPECT_EQ(view_.calls, (QStringList{QStringLiteral("OnLoadUserInfoSuccess(1)"), QStringLiteral("HideLoading"),
                                        QStringLiteral("RefreshUserAvatar"), QStringLiteral("ShowBlackUserDialog"),
                                        QStringLiteral("HideLoading")}));
    const auto events = zerlin::SensorCenter::GetInstance()->TakeStagedEvents();
    // A successful refresh stages a "login" event. The search accepts other staged events beside
    // it.
    EXPECT_TRUE(std::any_of(events.cbegin(), events.cend(), [](const auto& e) { return e.name == "login"; }));
}

TEST_F(HomeWidgetPresenterTest, AfterDisconnectingNoAnswerReachesTheView) {
    // All the bus and service signals that the tests above use to reach the view are emitted after
    // this. One connection left behind would show up, for example as ShowRestProject from the
    // failed update check.
    presenter_.DisconnectSignals();
    emit Bus()->SnRepRefreshUserInfoWithMaroviaTokenSuccessByNet(true);
    emit Bus()->SnRepRefreshUserInfoWithMaroviaTokenFailByNet(true, QStringLiteral("x"));
    emit Bus()->SnRepCheckUpdateVersionFailByNet(QString());
    emit Bus()->SnRepCheckUpdateVersionSuccessByNet(UpdateWith(42, false));
    emit zerlin::HomeModuleService::GetInstance()->SnUserMaroviaAvatarImgUpdateByHomeService();
    emit zerlin::HomeModuleService::GetInstance()->SnUserEventAtBlackListByHomeService();
    EXPECT_TRUE(view_.calls.isEmpty()) << view_.calls.join(',').toStdString();
}

TEST_F(HomeWidgetPresenterTest, TheCrashedWorkIdIsHandedOutOnce) {
    Bus()->SetSetting("crash_with_log", "cl_latest_crash_work_id", 1234);
    // The argument decides whether the stored id is cleared. Reading with false leaves 1234 in
    // place, the first read with true returns it and clears it, and the second finds 0.
    EXPECT_EQ(presenter_.GetLatestCrashWorkId(false), 1234);
    EXPECT_EQ(presenter_.GetLatestCrashWorkId(true), 1234);
    EXPECT_EQ(presenter_.GetLatestCrashWorkId(true), 0);
}

}  // namespace
