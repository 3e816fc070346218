// The home page's gates and hand-overs, offscreen: the works centre on a scripted database,
// the editing window replaced by a counter, the browser by a recorder.
#include "view/home/home_widget.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QPointer>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/account/user_account.h"
#include "app/services/create_module_service.h"
#include "app/services/home_module_service.h"
#include "center/app_config_center.h"
#include "center/sensor_center.h"
#include "center/user_work_center.h"
#include "models/user_work_info.h"
#include "fakes/fake_works_database.h"
#include "home_test_env.h"
#include "util/app_paths.h"
#include "util/singleton.h"
#include "view/dialog/op_sel_dialog.h"
#include "view/dialog/update_version_dialog.h"
#include "view/home/home_widget_presenter.h"
#include "view/widget/zl_loading.h"
#include "view/widget/zl_toast.h"
#include "works/bean/ai_singer.h"
#include "works/bean/singer_list.h"

namespace {

using zerlin::AppEventInfo;
using zerlin::CreateModuleService;
using zerlin::HomeWidget;
using zerlin::ModelProvider;
using zerlin::UserAccount;
using zerlin::UserWorkCenter;

// One recorded request to open a work. The defaulted equality lets whole lists be compared, so a
// missing, extra or reordered request fails a test. An id of -1 or an empty path marks the part
// that the kind of request does not use.
struct OpenRequest {
    int type;
    int id;
    QString path;
    bool operator==(const OpenRequest&) const = default;
};

// Gives each test a page whose outward effects are recorded: open requests land in opens_, the
// editor factory only counts, and the exit action keeps its code instead of ending the process.
class HomePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The create notice has been seen: it would otherwise ask modally.
        Bus()->SetSetting("account_1", "account_is_have_show_create_agreement1", true);
        // The service is a singleton that outlives the fixture. With context_ as receiver the
        // connection ends along with the fixture, so a later signal cannot reach a destroyed test.
        QObject::connect(CreateModuleService::GetInstance(), &CreateModuleService::SnOpenProjectByCreateService,
                         &context_, [this](UserWorkCenter::WorkOpenType type, int id, const QString& path) {
                             opens_.append({int(type), id, path});
                         });
        page_ = new HomeWidget(*zerlin::CurrentDocument(), nullptr);
        // The replacements are set before InitView, so they are in place for whatever it sets
        // going.
        page_->SetEditorFactory([this] { ++editors_; });
        page_->SetExitAction([this](int code) { exit_codes_.append(code); });
        page_->InitView();
    }
    void TearDown() override {
        // The pointer is null when the page has already deleted itself, as after a successful
        // hand-over, and deleting null does nothing.
        delete page_.data();
        // The account and the works centre are shared by the whole process; a login or a loaded
        // list left here would leak into the next test.
        UserAccount::GetInstance()->ClearAccount();
        UserAccount::GetInstance()->SetRefreshing(false);
        zerlin::Singleton<UserWorkCenter>::DestroyInstance();
    }

    static ModelProvider* Bus() { return ModelProvider::GetInstance(); }
    // Only fills in the account. A test that needs the page to learn of a finished login calls the
    // presenter's SlLoadUserInfoSuccess afterwards.
    static void LogIn() {
        UserAccount* account = UserAccount::GetInstance();
        account->SetAccessToken(QStringLiteral("access"));
        account->SetRefreshToken(QStringLiteral("refresh"));
        account->SetUnionId(QStringLiteral("user"));
    }
    // Ends a running timer's wait without real time passing. It is stopped first so that it cannot
    // fire again by itself, and timeout is invoked by name because QTimer keeps that signal
    // private to itself.
    static void Fire(QTimer* timer) {
        ASSERT_TRUE(timer->isActive());
        timer->stop();
        QMetaObject::invokeMethod(timer, "timeout");
    }
    static QString Toast() { return zerlin::ZLToast::GetInstance()->CurrentText(); }
    // Recreates what a crashed run leaves: the work's id in the settings and a backup at the path
    // derived from it. The file stays empty, as the tests look only at its presence and, in one
    // case, its modification time.
    void CrashWith(int work_id) {
        Bus()->SetSetting("crash_with_log", "cl_latest_crash_work_id", work_id);
        const QString backup = UserWorkCenter::GetAutoBackupPath(work_id);
        QDir().mkpath(QFileInfo(backup).absolutePath());
        QFile file(backup);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Finds the dialog only while it is a descendant of the page; nullptr means that no offer
    // exists.
    zerlin::OpSelDialog* RestorePrompt() const { return page_->findChild<zerlin::OpSelDialog*>(); }
    // The offer waits for the works list, which names the saved file the backup is compared with.
    zerlin::OpSelDialog* WaitRestorePrompt() const {
        (void)QTest::qWaitFor([this] { return RestorePrompt() != nullptr; }, 5000);
        // Looked up afresh, so a wait that timed out gives nullptr, which the callers assert
        // against.
        return RestorePrompt();
    }

    zerlin::testing::HomeTestEnv env_;
    zerlin::testing::FakeWorksDatabase db_;
    QObject context_;
    QPointer<HomeWidget> page_;
    QList<OpenRequest> opens_;
    QList<int> exit_codes_;
    int editors_ = 0;
};

TEST_F(HomePageTest, AHandedOverFileWaitsForTheStartUpLoginThenOpensByPath) {
    // A crashed work and a handed-over file are present together, to settle which of them goes
    // first.
    CrashWith(5);
    const QString path = QStringLiteral("/songs/song.zrlp3");
    emit zerlin::HomeModuleService::GetInstance()->SnOpenProgramWorkPath(path);
    EXPECT_EQ(page_->pending_shell_path(), path);
    EXPECT_FALSE(page_->pending_open_timer()->isActive()) << "logged out: the file waits";
    // A second hand-over of the run does not reach the page.
    emit zerlin::HomeModuleService::GetInstance()->SnOpenProgramWorkPath(QStringLiteral("/songs/other.zrlp3"));
    EXPECT_EQ(page_->pending_shell_path(), path);

    page_->ShowRestProject();
    EXPECT_EQ(RestorePrompt(), nullptr) << "the shell's file goes before the restore offer";
    // The crashed work's id is still stored, so the skipped offer has not been used up.
    EXPECT_EQ(Bus()->GetSettingInt("crash_with_log", "cl_latest_crash_work_id", 0), 5);
    page_->on_jump_studio__clicked();
    EXPECT_TRUE(Toast().isEmpty()) << "requests are ignored while the file waits";

    LogIn();
    // False stands for the login made at start-up, which lets the waiting file go ahead. The next
    // test passes true and the file is dropped.
    page_->presenter()->SlLoadUserInfoSuccess(false);
    EXPECT_EQ(page_->pending_open_timer()->interval(), HomeWidget::kDefaultOpenDelayMs);
    EXPECT_TRUE(opens_.isEmpty());
    // Logging in does not open the file directly but starts the delay timer, and the request goes
    // out when that timer fires.
    Fire(page_->pending_open_timer());
    EXPECT_EQ(opens_, QList<OpenRequest>({{UserWorkCenter::kOpenProjectFile, -1, path}}));
    EXPECT_EQ(editors_, 1);
    // An object given to deleteLater lives until its deferred-delete event is delivered. This
    // delivers those events at once, without running the rest of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page_.isNull()) << "the page goes once the editing window has the work";
    EXPECT_TRUE(exit_codes_.isEmpty());
}

TEST_F(HomePageTest, AUserLoginDropsAWaitingFile) {
    emit zerlin::HomeModuleService::GetInstance()->SnOpenProgramWorkPath(QStringLiteral("/songs/song.zrlp3"));
    LogIn();
    // With true the path is emptied and the timer is not started, although the login itself
    // succeeded just as in the test before.
    page_->presenter()->SlLoadUserInfoSuccess(true);
    EXPECT_TRUE(page_->pending_shell_path().isEmpty());
    EXPECT_FALSE(page_->pending_open_timer()->isActive());
}

TEST_F(HomePageTest, StartingNeedsAFinishedLogin) {
    page_->start_button()->click();
    EXPECT_EQ(Toast(), QStringLiteral("请登录后再进行创作哦~"));
    zerlin::testing::DestroyPopupWidgets();
    // The account still has no tokens here, yet the message changes: a login in progress is
    // reported ahead of a missing one.
    UserAccount::GetInstance()->SetRefreshing(true);
    page_->start_button()->click();
    EXPECT_EQ(Toast(), QStringLiteral("正在登录中，请稍等～"));
    EXPECT_TRUE(opens_.isEmpty());

    UserAccount::GetInstance()->SetRefreshing(false);
    LogIn();
    page_->start_button()->click();
    // A new work has neither an id nor a file, hence -1 and the empty path. The list holds a
    // single entry, so the two refused clicks left nothing behind.
    EXPECT_EQ(opens_, QList<OpenRequest>({{UserWorkCenter::kOpenNewWork, -1, QString()}}));
}

TEST_F(HomePageTest, TheCrashedWorkIsOfferedOnceAndRestoresEvenLoggedOut) {
    CrashWith(9);
    page_->ShowRestProject();
    zerlin::OpSelDialog* prompt = WaitRestorePrompt();
    ASSERT_NE(prompt, nullptr);
    // The id is already 0 while the prompt is still open, so the offer is used up whatever the
    // answer. The default of -1 would reveal a key that was removed instead of reset.
    EXPECT_EQ(Bus()->GetSettingInt("crash_with_log", "cl_latest_crash_work_id", -1), 0);
    prompt->confirm();
    // The backup is named by the work's id alone, so the path stays empty.
    EXPECT_EQ(opens_, QList<OpenRequest>({{UserWorkCenter::kOpenAutoBackup, 9, QString()}}));
}

TEST_F(HomePageTest, ADeclinedRestoreIsNotAskedAgain) {
    CrashWith(9);
    page_->ShowRestProject();
    ASSERT_NE(WaitRestorePrompt(), nullptr);
    RestorePrompt()->cancel();
    // Lets the declined prompt really go; if it were still a child of the page, the check below
    // would take it for a second offer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    page_->ShowRestProject();
    EXPECT_EQ(RestorePrompt(), nullptr);
    EXPECT_TRUE(opens_.isEmpty());
}

// A backup older than the last save would bring back less than the file holds.
TEST_F(HomePageTest, TheRestoreIsOfferedOnlyForABackupNewerThanTheSavedWork) {
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("song.zrlp3"));
    ASSERT_TRUE(QFile(saved).open(QIODevice::WriteOnly));
    // The centre's own load has to finish first, or its result could arrive later and replace the
    // row supplied below.
    ASSERT_TRUE(QTest::qWaitFor([] { return UserWorkCenter::GetInstance()->work_infos_loaded(); }, 5000));
    auto row = std::make_shared<zerlin::UserWorkInfo>();
    row->id = 9;
    row->path = saved;
    UserWorkCenter::GetInstance()->SlLoadUserWorkInfosSuccess({row});
    const auto set_time = [](const QString& path, const QDateTime& time) {
        // setFileTime needs an open file. ReadWrite keeps the content, where WriteOnly would
        // truncate it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    };
    // Ten minutes back leaves both backup times in the past: eleven minutes ago for the older one,
    // nine for the newer.
    const QDateTime saved_at = QDateTime::currentDateTime().addSecs(-600);
    set_time(saved, saved_at);
    // The older backup comes first because it must produce no prompt; after the newer one, the
    // prompt left open would still be found.
    for (const bool newer : {false, true}) {
        CrashWith(9);
        // Has to follow CrashWith, which writes the backup and thereby gives it the current time.
        set_time(UserWorkCenter::GetAutoBackupPath(9), saved_at.addSecs(newer ? 60 : -60));
        page_->ShowRestProject();
        // Checked without waiting: the works list is already loaded, so the page can decide within
        // the call.
        EXPECT_EQ(RestorePrompt() != nullptr, newer) << (newer ? "newer" : "older");
        // The id is cleared in both cases, so a backup that is too old is not considered again.
        EXPECT_EQ(Bus()->GetSettingInt("crash_with_log", "cl_latest_crash_work_id", -1), 0);
    }
}

TEST_F(HomePageTest, BannerEventsOpenTheirLinkOrTheirProject) {
    zerlin::testing::BrowserStandIn browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "Open");
    AppEventInfo link;
    link.set_uri(QStringLiteral("https://example.invalid/event"));
    page_->OnAppBannerClick(link);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(browser.opened, QList<QUrl>({QUrl(QStringLiteral("https://example.invalid/event"))}));

    // The link above opened without a login; the project events are tried with one.
    LogIn();
    const QString folder = zerlin::AppPaths::BannerProjectDir();
    QDir().mkpath(folder + QStringLiteral("/demo"));
    // Each temporary QFile closes at the end of its statement and leaves an empty file. Only demo
    // exists as an unpacked project; gone and keep are there as archives alone.
    QFile(folder + QStringLiteral("/demo/demo.zrlp3")).open(QIODevice::WriteOnly);
    QFile(folder + QStringLiteral("/gone.zip")).open(QIODevice::WriteOnly);
    QFile(folder + QStringLiteral("/keep.zip")).open(QIODevice::WriteOnly);

    AppEventInfo missing;
    missing.set_zrlp_uri(QStringLiteral("https://example.invalid/gone.zip"));
    missing.set_zrlp_name(QStringLiteral("gone"));
    page_->OnAppBannerClick(missing);
    EXPECT_EQ(Toast(), QStringLiteral("指定工程文件不存在!"));
    // The archive is there but gone/gone.zrlp3 is not, so the click reports the missing project
    // and removes the archive.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/gone.zip")));

    // A name that would leave the folder deletes nothing.
    AppEventInfo escaping = missing;
    // The name climbs out of the folder and back in towards keep.zip, so the archive's survival
    // shows that the name itself was refused.
    escaping.set_zrlp_name(QStringLiteral("../banner_project/keep"));
    page_->OnAppBannerClick(escaping);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/keep.zip")));
    EXPECT_TRUE(opens_.isEmpty());

    // The copied address still names gone.zip, but the project is chosen by name, and
    // demo/demo.zrlp3 is already on disk.
    AppEventInfo project = missing;
    project.set_zrlp_name(QStringLiteral("demo"));
    page_->OnAppBannerClick(project);
    EXPECT_EQ(opens_, QList<OpenRequest>({{UserWorkCenter::kOpenTemplateWork, -1,
                                           folder + QStringLiteral("/demo/demo.zrlp3")}}));
}

TEST_F(HomePageTest, BannerLinksOpenOnlyWebAddresses) {
    zerlin::testing::BrowserStandIn browser;
    // Each scheme used below gets the recorder, so an address that is let through by mistake is
    // noted instead of reaching the desktop.
    const QStringList schemes{"http", "https", "file", "smb", "javascript", "zerlin", "ftp"};
    for (const QString& scheme : schemes) {
        QDesktopServices::setUrlHandler(scheme, &browser, "Open");
    }
    // The first seven must be refused, among them a bare path with no scheme and an http address
    // with an empty host. The last two must open, and the capitals in HTTPS make no difference
    // because QUrl lower-cases the scheme.
    for (const char* uri : {"file:///etc/passwd", "smb://host/share/run.exe", "javascript:alert(1)",
                            "zerlin://open?x=1", "ftp://example.invalid/a", "/usr/bin/env", "http:///nohost",
                            "http://example.invalid/a", "HTTPS://example.invalid/b"}) {
        AppEventInfo link;
        link.set_uri(QString::fromLatin1(uri));
        page_->OnAppBannerClick(link);
    }
    for (const QString& scheme : schemes) {
        QDesktopServices::unsetUrlHandler(scheme);
    }
    EXPECT_EQ(browser.opened, QList<QUrl>({QUrl(QStringLiteral("http://example.invalid/a")),
                                           QUrl(QStringLiteral("HTTPS://example.invalid/b"))}));
}

TEST_F(HomePageTest, ALogoutLeavesNoSingerOrFavouriteOfThePreviousAccount) {
    LogIn();
    auto singer = std::make_shared<zerlin::AISinger>();
    singer->set_id(QStringLiteral("s1"));
    singer->set_is_collected(true);
    zerlin::SingerList::GetInstance()->Append(singer);
    // A favourite is held in two places, as a flag on the singer in the list and as an id in the
    // settings, and a logout has to clear both.
    Bus()->SetSetting("singer", "singer_collect", QStringList{"s1"});

    page_->OnMaroviaLogoutBtnClicked();
    EXPECT_FALSE(UserAccount::GetInstance()->IsLogin());
    EXPECT_EQ(zerlin::SingerList::GetInstance()->Count(), 0);
    // Asked in addition to the count, so that a singer still reachable by id would fail.
    EXPECT_EQ(zerlin::SingerList::GetInstance()->FindSinger(QStringLiteral("s1")), nullptr);
    EXPECT_TRUE(Bus()->GetSettingStringList("singer", "singer_collect").isEmpty());
}

TEST_F(HomePageTest, ClosingWaitsForTheAnalyticsFlushThenExitsWithZero) {
    page_->show();
    // close() returns with the page still visible: the request only starts the exit sequence, and
    // the loading overlay covers the page until the flush has answered.
    page_->close();
    EXPECT_TRUE(page_->isVisible()) << "the close is held for the exit sequence";
    EXPECT_TRUE(page_->is_exiting());
    EXPECT_TRUE(zerlin::ZLLoading::GetInstance()->isVisible());
    EXPECT_TRUE(exit_codes_.isEmpty()) << "the flush answers from the event loop";
    ASSERT_TRUE(QTest::qWaitFor([this] { return !exit_codes_.isEmpty(); }, 5000));
    // Comparing the whole list also shows that the exit action ran exactly once.
    EXPECT_EQ(exit_codes_, QList<int>({0}));
    EXPECT_FALSE(zerlin::ZLLoading::GetInstance()->isVisible());
    EXPECT_TRUE(opens_.isEmpty());
    EXPECT_EQ(editors_, 0);
}

TEST(ExportSettingTest, StoredTextIsReadTolerantly) {
    // The text holds "bit":3 together with "dwg":0. As no format is chosen, the stored bit value
    // is dropped and the quality index is 0, while the path and the range are kept.
    const zerlin::ExportAudioSetting parsed =
        HomeWidget::ParseExportSetting(QStringLiteral(R"({"save_path":"/out","dwg":0,"bit":3,"is_range":1})"));
    EXPECT_EQ(parsed.save_path(), QStringLiteral("/out"));
    EXPECT_EQ(parsed.quality_index(), 0) << "no bit rate without a chosen format";
    EXPECT_EQ(parsed.is_range(), 1);
    // Valid JSON, but an array where an object is needed. The result is a setting with an empty
    // path and a sample of 0, not a failure.
    const zerlin::ExportAudioSetting broken = HomeWidget::ParseExportSetting(QStringLiteral("[1,2]"));
    EXPECT_TRUE(broken.save_path().isEmpty());
    EXPECT_EQ(broken.sample(), 0);
}

TEST_F(HomePageTest, TheUpdateOfferOpensForANewerBuildUnlessItWasSetAside) {
    // Emits the provider's success signal as if an update check had been answered, so no request
    // is made. The build numbers below are relative to the running build, which is 42.
    auto check_answers = [](int build_id, bool forced) {
        zerlin::AppReleaseInfo release;
        release.set_build_id(build_id);
        release.set_forced(forced);
        release.set_url(QStringLiteral("http://127.0.0.1:9/dl/installer.sh"));
        auto info = std::make_shared<zerlin::AppUpdateInfo>();
        info->set_release(release);
        emit Bus()->SnRepCheckUpdateVersionSuccessByNet(info);
    };
    auto offer = [this] { return page_->findChild<zerlin::UpdateVersionDialog*>(); };
    // Deletes the dialog directly and at once, so closing it this way does not set the build aside
    // as its ignore button does.
    auto dismiss = [&] {
        delete offer();
    };

    check_answers(42, false);
    EXPECT_EQ(offer(), nullptr) << "our own build";
    check_answers(43, false);
    ASSERT_NE(offer(), nullptr);
    dismiss();

    check_answers(45, false);
    ASSERT_NE(offer(), nullptr);
    QTest::mouseClick(offer()->findChild<QPushButton*>(QStringLiteral("ignore_bt")), Qt::LeftButton);
    // The dialog closed by its button is deleted later; until then offer() would still find it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(offer(), nullptr);
    check_answers(45, false);
    EXPECT_EQ(offer(), nullptr) << "set aside";
    // A forced release overrides the choice to ignore, even for the very build that was set aside.
    check_answers(45, true);
    ASSERT_NE(offer(), nullptr) << "forced comes back";
    dismiss();
    // Only build 45 was set aside, so 46 is offered again without being forced.
    check_answers(46, false);
    EXPECT_NE(offer(), nullptr);
}

}  // namespace
