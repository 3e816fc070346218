// The update offer driven through the bus: progress, cancel, the installer checks and the real
// hand-over through the script to a fake installer that leaves a marker file.
#include "view/dialog/update_version_dialog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "ovinet/http_client.h"
#include "ovinet/http_response.h"
#include "util/app_paths.h"
#include "view/home/home_test_env.h"
#include "support/model_bus.h"

namespace {

using zerlin::AppReleaseInfo;
using zerlin::ModelProvider;
using zerlin::NetworkProvider;
using zerlin::UpdateVersionDialog;


// The signals about the installer carry this type, and the tests send another type at the same
// address to show that the dialog ignores it.
constexpr auto kInstallerType = NetworkProvider::DOWNLOAD_APP_INSTALLER;

/// A shell script that writes `marker` when run.
QByteArray FakeInstaller(const QString& marker) {
    // The path stands in single quotes, so spaces in the temporary folder are harmless; it must
    // not contain a single quote itself.
    return "#!/bin/sh\necho installed > '" + marker.toUtf8() + "'\n";
}

// WriteOnly truncates, so an earlier file of that name is replaced. The QFile closes on return,
// which puts the bytes on disk before the dialog reads them. A short write counts as failure.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString Hex(const QByteArray& bytes, QCryptographicHash::Algorithm algorithm) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, algorithm).toHex());
}

// Each test runs in its own environment with an offer whose hash fits `installer_`. A test first
// adjusts `release_`, then calls Open(), clicks, and plays the network by emitting the replies on
// the bus itself. `exits_` counts how often the dialog asked to end the application.
class UpdateVersionDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hook is static and captures this fixture, so TearDown() has to clear it, or a later
        // dialog would call into a destroyed object.
        UpdateVersionDialog::SetExitHook([this] { ++exits_; });
        log_.Record("Download", &ModelProvider::SnReqDownloadFileByNet);
        marker_ = QDir(env_.root().path()).filePath(QStringLiteral("marker"));
        installer_ = FakeInstaller(marker_);
        release_.set_build_id(43);
        release_.set_name(QStringLiteral("1.3.0"));
        release_.set_content(QStringLiteral("修复问题"));
        release_.set_url(QStringLiteral("http://127.0.0.1:9/dl/installer.sh"));
        // The dialog's MB is 1,024,000 bytes: 30,720,000 / 1,024,000 gives the "30.0 MB" expected
        // below.
        release_.set_size(30720000);
        // Taken over the exact script bytes, so a file written from `installer_` passes the check
        // and one changed byte fails it.
        release_.set_sha256(Hex(installer_, QCryptographicHash::Sha256));
    }
    void TearDown() override {
        // The dialog goes first, so none is left when the hook is emptied. The pointer is null if
        // a test has already deleted its dialog, and deleting null does nothing.
        delete dialog_.data();
        UpdateVersionDialog::SetExitHook({});
    }

    // The dialog has no parent and belongs to the test. show() returns at once, unlike exec(), so
    // the test can go on clicking and emitting.
    void Open() {
        dialog_ = new UpdateVersionDialog(release_, nullptr);
        dialog_->show();
    }
    // Finds the button by object name. An unknown name gives null, which the callers dereference,
    // so the names must match those in the dialog.
    QPushButton* Button(const char* name) const {
        return dialog_->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    void Click(const char* name) { QTest::mouseClick(Button(name), Qt::LeftButton); }
    /// Which of close, ignore, post and cancel are visible, in that order.
    QString Buttons() const {
        QString shown;
        // The order of the names fixes the digits: "1110" is the offer with cancel hidden, "0001"
        // a running download. isVisible() is also false while the dialog itself is hidden, so
        // Open() has to come first.
        for (const char* name : {"close_bt", "ignore_bt", "post_bt", "cancel_bt"}) {
            shown += Button(name)->isVisible() ? QLatin1Char('1') : QLatin1Char('0');
        }
        return shown;
    }
    bool ProgressShown() const { return dialog_->findChild<QWidget*>(QStringLiteral("progress_layout"))->isVisible(); }
    // The file name is the last path segment of the address in `release_`; a test that changes
    // that segment can't use this helper.
    QString InstallerPath() const {
        return QDir(zerlin::AppPaths::AppUpdateDir()).filePath(QStringLiteral("installer.sh"));
    }
    QString ScriptPath() const {
        return QDir(zerlin::AppPaths::AppUpdateDir()).filePath(QStringLiteral("update_linux.sh"));
    }
    /// Waits for the fake installer's marker; the script runs as a separate process.
    bool InstallerRan() const {
        return QTest::qWaitFor([this] { return QFile::exists(marker_); }, 30000);
    }
    static QString Toast() { return zerlin::ZLToast::GetInstance()->CurrentText(); }
    bool WaitForExit() {
        // After the first exit it runs events a little longer and compares again, so a second exit
        // request makes the wait fail instead of passing unnoticed.
        return QTest::qWaitFor([this] { return exits_ == 1; }, 10000) && (Settle(), exits_ == 1);
    }
    static void Settle() { QTest::qWait(50); }

    zerlin::testing::HomeTestEnv env_;
    zerlin::testing::BusLog log_;
    AppReleaseInfo release_;
    // Becomes null when the dialog is destroyed, which lets a test delete it early without a
    // double delete in TearDown().
    QPointer<UpdateVersionDialog> dialog_;
    QString marker_;
    QByteArray installer_;
    int exits_ = 0;
};

TEST_F(UpdateVersionDialogTest, ShowsTheOfferAndIgnoreStoresTheBuild) {
    Open();
    EXPECT_EQ(dialog_->findChild<QLabel*>(QStringLiteral("version_name_label"))->text(), QStringLiteral("当前版本：1.2.4"));
    EXPECT_EQ(dialog_->findChild<QLabel*>(QStringLiteral("version_num_label"))->text(), QStringLiteral("更新版本：1.3.0"));
    EXPECT_EQ(Buttons(), QStringLiteral("1110"));
    EXPECT_FALSE(ProgressShown());
    QSignalSpy finished(dialog_.data(), &QDialog::finished);
    Click("ignore_bt");
    // The default of -1 differs from 43, so a setting that was never stored fails here.
    EXPECT_EQ(Bus()->GetSettingInt("app_version", "app_version_ignore_version_code", -1), 43);
    // Must stop the test on failure, since first() on an empty list is undefined.
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.first().first().toInt(), int(QDialog::Rejected));
}

TEST_F(UpdateVersionDialogTest, ProgressCountsOnlyTheInstallerDownload) {
    Open();
    Click("post_bt");
    // With no file in the update folder the request goes out during the click, so no wait is
    // needed. With a file there, the hash check comes first and the tests have to wait.
    ASSERT_EQ(log_.Count(QStringLiteral("Download")), 1);
    EXPECT_EQ(log_.Entries().first().args,
              (QVariantList{release_.url(), InstallerPath(), QVariant::fromValue(kInstallerType), QString()}));
    EXPECT_EQ(Buttons(), QStringLiteral("0001"));
    EXPECT_TRUE(ProgressShown());
    auto* bar = dialog_->findChild<QProgressBar*>(QStringLiteral("download_progressbar"));
    auto* text = dialog_->findChild<QLabel*>(QStringLiteral("progress_text_label"));
    EXPECT_EQ(text->text(), QStringLiteral("0 MB / 0 MB"));

    // 5,120,000 / 1,024,000 gives 5.0 MB; the share of 30,720,000 is 16.67 percent, which the bar
    // cuts to 16.
    emit Bus()->SnRepDownloadProgressChangedByNet(release_.url(), 5120000, 1, kInstallerType, QString());
    EXPECT_EQ(text->text(), QStringLiteral("5.0 MB / 30.0 MB"));
    EXPECT_EQ(bar->value(), 16);
    // Only the type differs from the installer's own signals. If it were taken, the bar would jump
    // to 100 and the failure after it would bring the offer's buttons back.
    emit Bus()->SnRepDownloadProgressChangedByNet(release_.url(), 30720000, 1, NetworkProvider::DOWNLOAD_EVENT_IMAGE,
                                                  QString());
    emit Bus()->SnRepDownloadFailByNet(release_.url(), QStringLiteral("x"), NetworkProvider::DOWNLOAD_EVENT_IMAGE,
                                       QString());
    EXPECT_EQ(text->text(), QStringLiteral("5.0 MB / 30.0 MB")) << "another type changes nothing";
    EXPECT_EQ(bar->value(), 16);
    EXPECT_EQ(Buttons(), QStringLiteral("0001"));
}

TEST_F(UpdateVersionDialogTest, AReleaseWithoutSizeLeavesTheBarAtZero) {
    release_.set_size(0);
    Open();
    Click("post_bt");
    // The share can't be computed with a total of 0. The label starts as "0 MB / 0 MB" without
    // decimals, so "0.0 MB" shows that the signal was handled and not dropped.
    emit Bus()->SnRepDownloadProgressChangedByNet(release_.url(), 1000, 1, kInstallerType, QString());
    EXPECT_EQ(dialog_->findChild<QProgressBar*>(QStringLiteral("download_progressbar"))->value(), 0);
    EXPECT_EQ(dialog_->findChild<QLabel*>(QStringLiteral("progress_text_label"))->text(),
              QStringLiteral("0.0 MB / 0.0 MB"));
}

TEST_F(UpdateVersionDialogTest, CancelAbortsTheRunningDownloadAndShowsTheButtonsAgain) {
    Ovinet::HttpClient client;
    Open();
    Click("post_bt");
    QPointer<Ovinet::HttpResponse> running = new Ovinet::HttpResponse(client.get(release_.url()));
    // Hands the response to the dialog, which needs it to abort the transfer. The test never
    // deletes it; the pointer turning null is the proof that the dialog's cancel led to that.
    emit Bus()->SnRepDownloadStart(release_.url(), kInstallerType, QString(), running);
    Click("cancel_bt");
    EXPECT_EQ(Buttons(), QStringLiteral("1110"));
    EXPECT_FALSE(ProgressShown());
    EXPECT_TRUE(dialog_->isVisible()) << "the dialog stays open";
    EXPECT_TRUE(QTest::qWaitFor([&] { return running.isNull(); }, 5000)) << "the response is deleted";

    // The aborted download's failure no longer reaches the offer.
    emit Bus()->SnRepDownloadFailByNet(release_.url(), QStringLiteral("下载失败，请稍后重试"), kInstallerType, QString());
    EXPECT_TRUE(Toast().isEmpty());
    Click("post_bt");
    // The first click and this one make two, so the cancelled state doesn't stick to the next
    // attempt.
    EXPECT_EQ(log_.Count(QStringLiteral("Download")), 2) << "a later 立即更新 starts anew";
}

TEST_F(UpdateVersionDialogTest, ACancelBeforeTheStartAbortsTheDownloadWhenItsStartArrives) {
    Ovinet::HttpClient client;
    Open();
    Click("post_bt");
    // There is no response to abort yet, so the dialog has to remember the cancel until the start
    // signal brings one.
    Click("cancel_bt");
    QPointer<Ovinet::HttpResponse> late = new Ovinet::HttpResponse(client.get(release_.url()));
    emit Bus()->SnRepDownloadStart(release_.url(), kInstallerType, QString(), late);
    EXPECT_TRUE(QTest::qWaitFor([&] { return late.isNull(); }, 5000));
    EXPECT_EQ(Buttons(), QStringLiteral("1110"));
}

TEST_F(UpdateVersionDialogTest, AFailedDownloadToastsAndAForcedReleaseThenOffersOnlyTheUpdate) {
    release_.set_forced(true);
    Open();
    EXPECT_EQ(Buttons(), QStringLiteral("1110")) << "forced still opens with close and ignore";
    Click("post_bt");
    emit Bus()->SnRepDownloadFailByNet(release_.url(), QStringLiteral("下载失败，请稍后重试"), kInstallerType, QString());
    EXPECT_EQ(Toast(), QStringLiteral("下载失败，请稍后重试"));
    // After the failure a forced release hides close and ignore, where an ordinary one returns to
    // "1110".
    EXPECT_EQ(Buttons(), QStringLiteral("0010"));
    QSignalSpy rejected(dialog_.data(), &QDialog::rejected);
    // Escape still rejects the dialog, even with the close button hidden.
    QTest::keyClick(dialog_, Qt::Key_Escape);
    EXPECT_EQ(rejected.count(), 1);
}

TEST_F(UpdateVersionDialogTest, AMatchingInstallerInTheFolderIsHandedOverWithoutDownloading) {
    ASSERT_TRUE(WriteFile(InstallerPath(), installer_));
    // A script left in the writable folder is not trusted.
    ASSERT_TRUE(WriteFile(ScriptPath(), "#!/bin/sh\nexit 0\n"));
    Open();
    Click("post_bt");
    EXPECT_FALSE(Button("post_bt")->isEnabled()) << "the installer is checked off the GUI thread";
    ASSERT_TRUE(WaitForExit());
    EXPECT_EQ(log_.Count(QStringLiteral("Download")), 0);
    EXPECT_TRUE(InstallerRan());
    QFile script(ScriptPath());
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    // The script gets the folder as $1 and the file name as $2. It stops if the folder can't be
    // entered, sets the execute bit, which a freshly written file lacks, and replaces itself with
    // the installer. The "./" keeps the name from being looked up in PATH or read as an option.
    EXPECT_EQ(script.readAll(), QByteArray("#!/bin/sh\ncd \"$1\" || exit 1\nchmod +x \"./$2\"\nexec \"./$2\"\n"));
}

TEST_F(UpdateVersionDialogTest, TheMd5StandsInWhenTheReleaseHasNoSha256) {
    // With the SHA-256 empty, the MD5 is the only hash left to compare.
    release_.set_sha256(QString());
    release_.set_md5(Hex(installer_, QCryptographicHash::Md5));
    ASSERT_TRUE(WriteFile(InstallerPath(), installer_));
    Open();
    Click("post_bt");
    ASSERT_TRUE(WaitForExit());
    EXPECT_TRUE(InstallerRan());
}

TEST_F(UpdateVersionDialogTest, ANonMatchingFileInTheFolderIsDeletedAndDownloadedAgain) {
    ASSERT_TRUE(WriteFile(InstallerPath(), "#!/bin/sh\necho other\n"));
    Open();
    Click("post_bt");
    // The check runs off the GUI thread, so the request comes some time after the click. By then
    // the wrong file must be gone.
    ASSERT_TRUE(QTest::qWaitFor([this] { return log_.Count(QStringLiteral("Download")) == 1; }, 10000));
    EXPECT_FALSE(QFile::exists(InstallerPath()));
    EXPECT_EQ(exits_, 0);
}

TEST_F(UpdateVersionDialogTest, ADownloadedInstallerRunsOnlyWhenItsHashMatches) {
    Open();
    Click("post_bt");
    // The extra line is a shell comment, so this script would still run and leave the marker; only
    // the hash tells the two apart.
    ASSERT_TRUE(WriteFile(InstallerPath(), installer_ + "# tampered\n"));
    emit Bus()->SnRepDownloadSuccessByNet(release_.url(), InstallerPath(), kInstallerType, QString());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !QFile::exists(InstallerPath()); }, 10000));
    // The deletion is seen first; the extra events give the toast, and any mistaken hand-over,
    // time to show.
    Settle();
    EXPECT_EQ(exits_, 0);
    EXPECT_FALSE(QFile::exists(InstallerPath()));
    EXPECT_EQ(Toast(), QStringLiteral("下载失败，请稍后重试"));
    EXPECT_EQ(Buttons(), QStringLiteral("1110")) << "back to the offer";

    Click("post_bt");
    ASSERT_TRUE(WriteFile(InstallerPath(), installer_));
    emit Bus()->SnRepDownloadSuccessByNet(release_.url(), InstallerPath(), kInstallerType, QString());
    // `exits_` is still 0 from the refused round, so exactly one exit is due here.
    ASSERT_TRUE(WaitForExit());
    EXPECT_TRUE(InstallerRan());
}

// Used to take the query into the name, which the name check then always refused.
TEST_F(UpdateVersionDialogTest, AnAddressWithAQueryNamesTheInstallerByItsPath) {
    release_.set_url(QStringLiteral("http://127.0.0.1:9/dl/installer.sh?expires=1700000000&sig=a%2Bb#part"));
    Open();
    Click("post_bt");
    ASSERT_EQ(log_.Count(QStringLiteral("Download")), 1);
    // Neither the query nor the fragment gets into the file name: the target is still installer.sh
    // in the update folder.
    EXPECT_EQ(log_.Entries().constLast().args.value(1).toString(), InstallerPath());
    ASSERT_TRUE(WriteFile(InstallerPath(), installer_));
    emit Bus()->SnRepDownloadSuccessByNet(release_.url(), InstallerPath(), kInstallerType, QString());
    ASSERT_TRUE(WaitForExit());
    EXPECT_TRUE(InstallerRan());
}

TEST_F(UpdateVersionDialogTest, AnInstallerNameThatIsNotAPlainFileNameStartsNothing) {
    // The names are in turn the parent folder, one that reads like an option, one with a shell
    // separator, one with a space, an empty one, and one ending in an encoded newline, which a
    // pattern closed by "$" could let through.
    for (const char* url : {"http://127.0.0.1:9/dl/..", "http://127.0.0.1:9/dl/-x", "http://127.0.0.1:9/dl/setup.sh;x",
                            "http://127.0.0.1:9/dl/a b.sh", "http://127.0.0.1:9/dl/", "http://127.0.0.1:9/dl/setup.sh%0A"}) {
        release_.set_url(QString::fromLatin1(url));
        Open();
        Click("post_bt");
        EXPECT_EQ(log_.Count(QStringLiteral("Download")), 0) << url;
        EXPECT_EQ(exits_, 0) << url;
        EXPECT_EQ(Buttons(), QStringLiteral("1110")) << url;
        EXPECT_EQ(Toast(), QStringLiteral("下载失败，请稍后重试")) << url;
        // Without this the old dialog would leak and keep listening on the bus during the next
        // round.
        delete dialog_.data();
    }
    // The name is refused before anything is prepared for the hand-over, so not even the script is
    // written.
    EXPECT_FALSE(QFile::exists(ScriptPath()));
}

}  // namespace
