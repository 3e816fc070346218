// The update offer against the loopback fake through the real network provider on its thread:
// the installer is downloaded, checked and handed over; a cancel aborts the running transfer.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "fakes/fake_rest_service.h"
#include "models/bus_test_support.h"
#include "models/network/network_provider.h"
#include "ovinet/http_response.h"
#include "util/app_paths.h"
#include "view/dialog/update_version_dialog.h"
#include "view/home/home_test_env.h"
#include "support/model_bus.h"

namespace {

using zerlin::ModelProvider;
using zerlin::UpdateVersionDialog;


// Runs the update dialog's download from the click to the started installer, with a loopback
// server supplying the bytes. SetUp starts the server, stores its address, starts the network
// provider, and then describes a release whose size and SHA-256 match a small shell script. The
// test walks through a mismatched body, a cancelled transfer and a good download. Two traces tell
// the outcomes apart: exits_, counted by the exit hook, and a marker file that exists only if the
// script really ran.
class UpdateDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fake_.Start());
        // Stored before the provider starts, so the provider finds the fake's address from the
        // beginning.
        Bus()->SetSetting(zerlin::NetworkProvider::kSettingsGroup, zerlin::NetworkProvider::kRestBaseKey,
                          fake_.BaseUrl());
        ASSERT_TRUE(zerlin::testing::StartProvider(ModelProvider::kNetworkProvider,
                                                   SIGNAL(SnReqSubmitAiTagInfo(QString, bool, QString, bool))));
        // Counts the exit request, so the test can go on checking after the hand-over.
        UpdateVersionDialog::SetExitHook([this] { ++exits_; });
        marker_ = QDir(env_.root().path()).filePath(QStringLiteral("marker"));
        installer_ = "#!/bin/sh\necho installed > '" + marker_.toUtf8() + "'\n";
        release_.set_build_id(43);
        release_.set_url(fake_.BaseUrl() + QStringLiteral("/dl/installer.sh"));
        release_.set_size(int(installer_.size()));
        release_.set_sha256(QString::fromLatin1(QCryptographicHash::hash(installer_, QCryptographicHash::Sha256).toHex()));
    }
    void TearDown() override {
        // The dialog goes first, while the hook is still set; the hook is then cleared because it
        // is static and captures this fixture.
        delete dialog_.data();
        UpdateVersionDialog::SetExitHook({});
    }
    // Overwrites dialog_ without deleting the old dialog, so each scope deletes its own before the
    // next call.
    void OpenAndPost() {
        dialog_ = new UpdateVersionDialog(release_, nullptr);
        dialog_->show();
        QTest::mouseClick(dialog_->findChild<QPushButton*>(QStringLiteral("post_bt")), Qt::LeftButton);
    }
    QString InstallerPath() const {
        return QDir(zerlin::AppPaths::AppUpdateDir()).filePath(QStringLiteral("installer.sh"));
    }

    zerlin::testing::HomeTestEnv env_;
    zerlin::testing::FakeRestService fake_;
    zerlin::AppReleaseInfo release_;
    QPointer<UpdateVersionDialog> dialog_;
    QString marker_;
    QByteArray installer_;
    int exits_ = 0;
};

// One provider for the whole walk: a provider started again in the same process may still see
// the last one's connections.
TEST_F(UpdateDownloadTest, OnlyAMatchingDownloadIsStartedAndCancelAbortsTheTransfer) {
    {
        SCOPED_TRACE("served installer with another hash");
        // The appended line changes the length as well as the hash, so the body no longer matches
        // the release.
        fake_.Answer("/dl/installer.sh", 200, installer_ + "rm -rf \"$HOME\"\n");
        OpenAndPost();
        // The post button showing again is the sign that the dialog has given up the download and
        // returned to the offer.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return dialog_->findChild<QPushButton*>(QStringLiteral("post_bt"))->isVisible(); }, 30000));
        EXPECT_EQ(exits_, 0);
        EXPECT_FALSE(QFile::exists(InstallerPath()));
        EXPECT_FALSE(QFile::exists(marker_));
        delete dialog_.data();
    }
    {
        SCOPED_TRACE("cancel during the transfer");
        zerlin::HttpScript silent;
        // With no answer, the transfer is still pending when cancel is clicked.
        silent.no_answer = true;
        fake_.Server().SetScript("/dl/installer.sh", silent);
        // Turns null when the response is destroyed, which makes the abort observable from here.
        QPointer<Ovinet::HttpResponse> started;
        QObject context;
        QObject::connect(Bus(), &ModelProvider::SnRepDownloadStart, &context,
                         [&](QString, zerlin::NetworkProvider::DOWNLOAD_TYPE, QString,
                             Ovinet::HttpResponse* response) { started = response; });
        OpenAndPost();
        // Waiting also processes events, which lets the start signal from the provider's thread
        // arrive.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !started.isNull(); }, 30000));
        QTest::mouseClick(dialog_->findChild<QPushButton*>(QStringLiteral("cancel_bt")), Qt::LeftButton);
        EXPECT_TRUE(dialog_->findChild<QPushButton*>(QStringLiteral("post_bt"))->isVisible());
        EXPECT_TRUE(QTest::qWaitFor([&] { return started.isNull(); }, 30000)) << "deleted on the network thread";
        EXPECT_EQ(exits_, 0);
        delete dialog_.data();
    }
    {
        SCOPED_TRACE("matching installer");
        fake_.Answer("/dl/installer.sh", 200, installer_);
        OpenAndPost();
        ASSERT_TRUE(QTest::qWaitFor([this] { return exits_ > 0; }, 30000));
        EXPECT_EQ(exits_, 1);
        // The script runs as a separate process, so its marker may appear after the exit was
        // counted.
        EXPECT_TRUE(QTest::qWaitFor([this] { return QFile::exists(marker_); }, 30000));
    }
}

}  // namespace
