// The home page's small widgets: search box, rename edit, login button, banner.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QThreadPool>

#include <JlCompress.h>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include "app/account/user_account.h"
#include "models/model_provider.h"
#include "models/models_test_env.h"
#include "util/app_paths.h"
#include "view/widget/app_banner_widget.h"
#include "view/widget/login_button.h"
#include "view/widget/rename_line_edit.h"
#include "view/widget/zerlin_search.h"
#include "util/worker_pool.h"

namespace {

using zerlin::AppBannerWidget;
using zerlin::AppEventInfo;
using zerlin::ModelProvider;
using zerlin::NetworkProvider;

// The colour is checked at the end of the style sheet, so the colour rule has to stay the last one
// there. Typing and erasing one letter must each announce a change.
TEST(ZerlinSearchTest, TheTextTurnsWhiteWhenFilledAndGreyWhenEmptied) {
    zerlin::ZerlinSearch search;
    // The children are found by object name, so renaming them in the widget breaks this lookup.
    auto* line = search.findChild<QLineEdit*>(QStringLiteral("search_line_"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->styleSheet().endsWith(QStringLiteral("color: #9C9EA0;")));
    QSignalSpy changes(&search, &zerlin::ZerlinSearch::ChangeText);
    QTest::keyClick(line, Qt::Key_A);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(search.GetText(), QStringLiteral("a"));
    EXPECT_TRUE(line->styleSheet().endsWith(QStringLiteral("color: white;")));
    QTest::keyClick(line, Qt::Key_Backspace);
    EXPECT_EQ(changes.size(), 2);
    EXPECT_TRUE(line->styleSheet().endsWith(QStringLiteral("color: #9C9EA0;")));
    const QLabel* icon = search.findChild<QLabel*>(QStringLiteral("search_icon_"));
    EXPECT_FALSE(icon->pixmap().isNull()) << "the magnifier is drawn";
}

// StartEdit shows the field with the given name selected. Escape and FinishEdit both hide and
// empty it, so the outcome has to be read from edit_text_, which holds the starting name after
// Escape and the typed one after FinishEdit.
TEST(RenameLineEditTest, EscapeKeepsTheStartingNameAndFinishTakesTheTyped) {
    QWidget host;
    auto* edit = new zerlin::RenameLineEdit(&host);
    // A child counts as visible only while its parent is shown, so without this the isVisible
    // checks would fail.
    host.show();
    edit->StartEdit(QStringLiteral("song"));
    EXPECT_TRUE(edit->isVisible());
    EXPECT_EQ(edit->selectedText(), QStringLiteral("song"));
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(edit->isVisible());
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(edit->edit_text_, QStringLiteral("song"));

    edit->StartEdit(QStringLiteral("song"));
    // The name is still selected, so the first key replaces it: the result is "tune" and not
    // "songtune".
    QTest::keyClicks(edit, QStringLiteral("tune"));
    edit->FinishEdit();
    EXPECT_EQ(edit->edit_text_, QStringLiteral("tune"));
    EXPECT_FALSE(edit->isVisible());
    EXPECT_TRUE(edit->text().isEmpty());
}

// The account is a singleton that outlives the test, so it is cleared afterwards; otherwise the
// next test would begin logged in.
class LoginButtonTest : public ::testing::Test {
protected:
    void TearDown() override { zerlin::UserAccount::GetInstance()->ClearAccount(); }
    // Fills in the account directly, with no server involved. A button that already exists is not
    // updated by the tests through this alone: they call RefreshLoginState or RefreshAvatar after
    // it, or build the button later.
    static void LogIn(const QString& name, const QString& avatar_url = {}) {
        zerlin::UserAccount* account = zerlin::UserAccount::GetInstance();
        account->SetAccessToken(QStringLiteral("access"));
        account->SetRefreshToken(QStringLiteral("refresh"));
        account->SetUnionId(QStringLiteral("user"));
        account->SetName(name);
        account->SetAvatarImgUrl(avatar_url);
    }
    zerlin::testing::ScopedDataRoot root_;
    QWidget holder_;
};

// The button resizes its parent to the name label plus a fixed margin, 80 when logged out and 100
// when logged in. A name that is too long is cut to end in "..." and its label then takes exactly
// kMaxNameWidth.
TEST_F(LoginButtonTest, NamesAreShortenedToTheirWidthAndTheHolderFollows) {
    auto* button = new zerlin::LoginButton(&holder_);
    EXPECT_EQ(button->name_label()->text(), QStringLiteral("点击登录账户"));
    EXPECT_EQ(holder_.width(), button->name_label()->width() + 80);

    LogIn(QStringLiteral("Ann"));
    button->RefreshLoginState();
    EXPECT_EQ(button->name_label()->text(), QStringLiteral("Ann"));
    EXPECT_LE(button->name_label()->width(), zerlin::LoginButton::kMaxNameWidth);
    EXPECT_EQ(holder_.width(), button->name_label()->width() + 100);

    LogIn(QStringLiteral("A very long nickname that cannot fit at all"));
    button->RefreshLoginState();
    EXPECT_TRUE(button->name_label()->text().endsWith(QStringLiteral("...")));
    EXPECT_EQ(button->name_label()->width(), zerlin::LoginButton::kMaxNameWidth);
}

TEST_F(LoginButtonTest, OnlyALeftPressOnTheLogoutIconLogsOut) {
    LogIn(QStringLiteral("Ann"));
    auto* button = new zerlin::LoginButton(&holder_);
    holder_.show();
    QSignalSpy logouts(button, &zerlin::LoginButton::SnLogoutClickedByLoginBt);
    QSignalSpy clicks(button, &QPushButton::clicked);
    // The logout icon appears when the pointer enters the button, so the event is sent by hand and
    // the test does not depend on the real pointer. The holder must be shown before that for
    // isVisible to hold.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(button, &enter);
    ASSERT_TRUE(button->logout_label()->isVisible());
    QTest::mousePress(button->logout_label(), Qt::RightButton);
    EXPECT_TRUE(logouts.isEmpty());
    // The logout goes out on the press itself, with no release needed, and the button reports no
    // click of its own.
    QTest::mousePress(button->logout_label(), Qt::LeftButton);
    EXPECT_EQ(logouts.size(), 1);
    EXPECT_TRUE(clicks.isEmpty());
}

TEST_F(LoginButtonTest, APlatformDefaultAvatarShowsOurOwnEvenWhenCached) {
    const QString url = QStringLiteral("https://img.invalid/oJ2sagsHHMcNat-lSmPxow==/109951163323784694.jpg");
    QDir().mkpath(zerlin::AppPaths::HeadImgDir());
    // The cache is keyed by the last part of the avatar URL, so this red picture is the cached
    // copy for the account below. Showing the default therefore means that the URL was recognised
    // and the cached file passed over.
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(zerlin::AppPaths::HeadImgDir() + QStringLiteral("/109951163323784694.jpg")));
    LogIn(QStringLiteral("Ann"), url);
    // The button is a local with a parent owned by the fixture; it goes first and takes itself off
    // the parent's child list, so it is not deleted twice.
    zerlin::LoginButton button(&holder_);
    EXPECT_EQ(button.avatar()->pixmap().toImage(), button.default_avatar().toImage());
}

// The avatar was decoded whole on the GUI thread, however large the server's picture.
TEST_F(LoginButtonTest, TheAvatarIsDecodedLaterAtItsSizeAndAHugeOneNotAtAll) {
    QDir().mkpath(zerlin::AppPaths::HeadImgDir());
    QImage face(300, 300, QImage::Format_RGB32);
    face.fill(Qt::red);
    ASSERT_TRUE(face.save(zerlin::AppPaths::HeadImgDir() + QStringLiteral("/face.png")));
    // One bit per pixel keeps this at 5600 * 5600 / 8 = 3.92 MB here, while the same picture at 32
    // bits per pixel would need about 125 MB.
    QImage huge(5600, 5600, QImage::Format_Mono);
    huge.fill(1);
    ASSERT_TRUE(huge.save(zerlin::AppPaths::HeadImgDir() + QStringLiteral("/huge.png")));

    LogIn(QStringLiteral("Ann"), QStringLiteral("https://img.invalid/u/face.png"));
    zerlin::LoginButton button(&holder_);
    const QImage default_image = button.default_avatar().toImage();
    EXPECT_EQ(button.avatar()->pixmap().toImage(), default_image) << "shown at once, the picture follows";
    // Waiting this way keeps the event loop running, which the finished picture needs to reach the
    // label.
    ASSERT_TRUE(QTest::qWaitFor([&] { return button.avatar()->pixmap().toImage() != default_image; }, 10000));
    const QPixmap shown = button.avatar()->pixmap();
    // The size is compared in device-independent pixels, so a high-density pixmap would still
    // count as 32 by 32.
    EXPECT_EQ(shown.deviceIndependentSize().toSize(), QSize(32, 32));
    EXPECT_EQ(shown.toImage().pixelColor(16, 16), QColor(Qt::red));

    LogIn(QStringLiteral("Ann"), QStringLiteral("https://img.invalid/u/huge.png"));
    button.RefreshAvatar();
    // The expected result is that nothing new appears, so the pool has to finish and its posted
    // result has to be delivered before looking. The red face from the first half must be gone as
    // well.
    zerlin::WorkerPool()->waitForDone();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(button.avatar()->pixmap().toImage(), default_image);
}

// Puts a banner next to a recorder of download requests: each SnReqDownloadFileByNet ends up in
// downloads_ as a URL and target path. The recorder is connected before Init, so requests made
// there would be seen too. root_ is declared first and therefore outlives the banner.
class BannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ModelProvider::GetInstance()->InitLocalProvider();
        QObject::connect(ModelProvider::GetInstance(), &ModelProvider::SnReqDownloadFileByNet, &context_,
                         [this](QString url, QString path, NetworkProvider::DOWNLOAD_TYPE, QString) {
                             downloads_.append({url, path});
                         });
        banner_.setFixedSize(180, 304);
        banner_.Init();
    }
    void TearDown() override {
        // The release signal goes out before the wait for the provider threads, and both happen
        // while the banner and the data root still exist.
        emit ModelProvider::GetInstance()->SnRelease();
        ModelProvider::GetInstance()->WaitForProviderThreads();
    }
    // The name serves as both the link and the project name, so a test can tell from uri which
    // event it got. With no project address given, the banner has nothing to fetch.
    static AppEventInfo Event(const QString& name, const QString& uri = {}) {
        AppEventInfo event;
        event.set_uri(name);
        event.set_zrlp_name(name);
        event.set_zrlp_uri(uri);
        return event;
    }
    // Runs a timer tick at once instead of after 3 seconds. QTimer::timeout is a private signal
    // that code outside cannot emit, so it is invoked by name.
    static void Fire(QTimer* timer) { QMetaObject::invokeMethod(timer, "timeout"); }

    zerlin::testing::ScopedDataRoot root_;
    QObject context_;
    QList<std::pair<QString, QString>> downloads_;
    AppBannerWidget banner_;
};

TEST_F(BannerTest, ThreeEventsShowSecondThirdFirstAndClicksCarryTheShownOne) {
    QSignalSpy clicks(&banner_, &AppBannerWidget::SnAppBannerClick);
    // A tick and a click with an empty event list must pass without a signal or a bad index.
    Fire(banner_.timer());
    banner_.details_button()->click();
    EXPECT_TRUE(clicks.isEmpty()) << "no events, nothing to click";
    EXPECT_EQ(banner_.timer()->interval(), 3000);

    banner_.setAppEvents({Event("e1"), Event("e2"), Event("e3")});
    // Setting the events already moves the index from the first to the second, so the list starts
    // at 2. The three ticks then give index 2, 0 and 1, shown as 3, 1 and 2.
    QList<int> shown{banner_.current_index() + 1};
    for (int i = 0; i < 3; ++i) {
        Fire(banner_.timer());
        shown.append(banner_.current_index() + 1);
    }
    EXPECT_EQ(shown, QList<int>({2, 3, 1, 2}));
    // The index is 1 after the last tick, so the press must carry e2.
    QTest::mousePress(banner_.picture_area(), Qt::LeftButton);
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks.first().first().value<AppEventInfo>().uri(), QStringLiteral("e2"));
    EXPECT_TRUE(banner_.picture_area()->styleSheet().contains(QStringLiteral("image:url(none)")));
    EXPECT_TRUE(downloads_.isEmpty()) << "events without a project fetch nothing";
}

// Five events lead to one request. Three have names that would leave the folder or go below it,
// one has an archive whose digest matches, and only the stale one is fetched.
TEST_F(BannerTest, OnlyPlainNamesAreFetchedAndAMatchingArchiveIsKept) {
    const QString dir = zerlin::AppPaths::BannerProjectDir();
    QDir().mkpath(dir);
    QFile kept(dir + QStringLiteral("/kept.zip"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("archive");
    kept.close();
    QFile stale(dir + QStringLiteral("/stale.zip"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    AppEventInfo matching = Event("kept", "https://example.invalid/kept.zip");
    // The digest is taken from the closed file, so it covers all the bytes the banner will hash.
    matching.set_zrlp_md5(zerlin::AppPaths::FileMd5ByPath(dir + QStringLiteral("/kept.zip")));
    banner_.setAppEvents({Event("../outside", "https://example.invalid/a.zip"), Event("a/b", "https://example.invalid/b.zip"),
                          Event("..", "https://example.invalid/c.zip"), matching,
                          Event("stale", "https://example.invalid/stale.zip")});
    // The archives already there are hashed on the pool.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !downloads_.isEmpty(); }, 5000));
    // The first request ends the wait above, but others could still be on their way. Draining the
    // pools and running events for another 50 ms gives them time to show up in the count.
    zerlin::WaitForPools();
    QTest::qWait(50);
    ASSERT_EQ(downloads_.size(), 1);
    EXPECT_EQ(downloads_.first().second, dir + QStringLiteral("/stale.zip"));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/stale.zip"))) << "a wrong checksum is fetched again";
}

// Four archives go through the same path as a finished download. One is in order, one has an entry
// that climbs out of the folder, one carries a symbolic link, and one does not match its digest. A
// single bad entry refuses the whole archive, its good entries included.
TEST_F(BannerTest, OnlyAnArchiveWithItsDigestAndPlainEntriesInsideItsFolderIsUnpacked) {
    const QString dir = zerlin::AppPaths::BannerProjectDir();
    QDir().mkpath(dir);
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    struct Entry {
        QString name;
        QByteArray data;
        // A Unix mode with the file type in its top bits: 0100644 is a regular file, 040755 a
        // directory and 0120777 a symbolic link.
        quint32 mode = 0100644;
    };
    QList<AppEventInfo> events;
    // A failed ASSERT in here leaves only the lambda, not the test, so a broken archive shows up
    // as a failure here and then in the checks further down.
    const auto write_zip = [&](const QString& name, const QList<Entry>& entries) {
        const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".zip");
        QuaZip zip(path);
        ASSERT_TRUE(zip.open(QuaZip::mdCreate));
        for (const Entry& entry : entries) {
            QuaZipFile file(&zip);
            QuaZipNewInfo info(entry.name);
            // Zip keeps the Unix mode in the upper 16 bits of the external attributes; this is
            // what turns the "lnk" entry into a link.
            info.externalAttr = entry.mode << 16;
            ASSERT_TRUE(file.open(QIODevice::WriteOnly, info));
            file.write(entry.data);
            file.close();
        }
        zip.close();
        AppEventInfo event = Event(name);
        // Only after zip.close() is the central directory on disk, so the digest has to be taken
        // here and not earlier.
        event.set_zrlp_md5(zerlin::AppPaths::FileMd5ByPath(path));
        events.append(event);
    };
    write_zip(QStringLiteral("good"), {{QStringLiteral("good/"), {}, 040755}, {QStringLiteral("good/good.zrlp3"), "x"}});
    // The harmless entry comes first on purpose: it would be left on disk if the entries were
    // checked one by one while unpacking.
    write_zip(QStringLiteral("dotdot"), {{QStringLiteral("dotdot/a.zrlp3"), "x"}, {QStringLiteral("../../escaped.txt"), "x"}});
    // A link entry followed by an entry written through it.
    write_zip(QStringLiteral("link"), {{QStringLiteral("link/a.zrlp3"), "x"},
                                       {QStringLiteral("lnk"), outside.path().toUtf8(), 0120777},
                                       {QStringLiteral("lnk/x"), "through"}});
    write_zip(QStringLiteral("changed"), {{QStringLiteral("changed/a.zrlp3"), "x"}});
    // The archive itself is in order, so the replaced digest is the only thing that can stop it.
    events.last().set_zrlp_md5(QStringLiteral("0123456789abcdef0123456789abcdef"));
    banner_.setAppEvents(events);
    // Starts the list afresh, so the last check covers only what the downSuccess calls cause.
    downloads_.clear();

    QSignalSpy handled(&banner_, &AppBannerWidget::SnArchiveHandled);
    // The name fits the good archive but the download type is an image, so this call must neither
    // unpack nor add to the handled signals counted below.
    banner_.downSuccess({}, {}, NetworkProvider::DOWNLOAD_EVENT_IMAGE, QStringLiteral("good"));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/good/good.zrlp3"))) << "only project archives are unpacked";
    for (const char* name : {"good", "dotdot", "link", "changed"}) {
        banner_.downSuccess({}, {}, NetworkProvider::DOWNLOAD_BANNER_PACKAGE, QString::fromLatin1(name));
    }
    // The archives are handled off this thread and each one reports once, refused or not, so four
    // signals mean that all the file checks below can be made.
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.size() == 4; }, 10000));
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/good/good.zrlp3")));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/dotdot/a.zrlp3"))) << "a refused archive unpacks nothing";
    // This is where the climbing entry would land, two levels above the banner folder.
    EXPECT_FALSE(QFile::exists(QDir(dir).absoluteFilePath(QStringLiteral("../../escaped.txt"))));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/link/a.zrlp3")));
    EXPECT_FALSE(QFileInfo(dir + QStringLiteral("/lnk")).isSymLink()) << "no link is ever made";
    EXPECT_TRUE(QDir(outside.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/changed/a.zrlp3"))) << "a digest mismatch unpacks nothing";
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/changed.zip"))) << "and the archive goes, to be fetched again";
    // Removing the mismatched archive does not itself ask for a new one.
    EXPECT_TRUE(downloads_.isEmpty());
}

// The entry name "old/x.zrlp3" is perfectly plain, so a check of names alone would let it pass.
// Only looking at what "old" is on disk shows that the file would land outside.
TEST_F(BannerTest, ALinkAlreadyInTheFolderCarriesNothingOutside) {
    const QString dir = zerlin::AppPaths::BannerProjectDir();
    QDir().mkpath(dir);
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    ASSERT_TRUE(QFile::link(outside.path(), dir + QStringLiteral("/old")));
    const QString path = dir + QStringLiteral("/old.zip");
    {
        // The inner block ends the life of both zip objects before UnpackInside opens the same
        // path.
        QuaZip zip(path);
        ASSERT_TRUE(zip.open(QuaZip::mdCreate));
        QuaZipFile file(&zip);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("old/x.zrlp3"))));
        file.write("x");
        file.close();
        zip.close();
    }
    // UnpackInside is called directly and returns its verdict, so unlike the downSuccess tests
    // there is no signal to wait for.
    EXPECT_FALSE(AppBannerWidget::UnpackInside(path, dir));
    EXPECT_FALSE(QFile::exists(outside.path() + QStringLiteral("/x.zrlp3")));
}

// A picture that is missing from the resources only yields a null pixmap at run time, with no
// error. Checking exists first separates a missing resource from one that is there but cannot be
// decoded.
TEST(HomePicturesTest, EveryPictureOfTheHomePageLoads) {
    for (const char* name : {":/img/home/login_default", ":/img/home/login_out", ":img/home/advert_click_background",
                             ":/img/singer/search_icon", ":/img/home/init_tip", ":/img/home/zerlin_logo",
                             ":/img/home/app_name_logo_small", ":/img/tips/indicator1_check",
                             ":/img/tips/indicator1_uncheck"}) {
        EXPECT_TRUE(QFile::exists(QString::fromLatin1(name))) << name;
        EXPECT_FALSE(QPixmap(QString::fromLatin1(name)).isNull()) << name;
    }
}

}  // namespace
