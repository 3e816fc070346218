// The account's keyring store against a real Secret Service: gnome-keyring on a private session
// bus of its own, so nothing of the user's keyring or bus is touched. A program of its own, since
// glib keeps the first session bus it connects to for the whole process.
#include <gtest/gtest.h>

#include <QDir>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "app/account/token_vault.h"

namespace {

const char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=@DIR@</listen>
  <servicedir>@SERVICES@</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

void Stop(QProcess& process) {
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
}

class TokenVaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        const QString bus_dir = dir_.filePath(QStringLiteral("bus"));
        ASSERT_TRUE(QDir().mkpath(bus_dir));
        // The only service the bus could start on demand is a Secret Service that leaves a mark and
        // exits without taking the name: asking the bus to start it shows in the mark.
        const QString services = dir_.filePath(QStringLiteral("services"));
        ASSERT_TRUE(QDir().mkpath(services));
        QFile service(services + QStringLiteral("/org.freedesktop.secrets.service"));
        ASSERT_TRUE(service.open(QIODevice::WriteOnly));
        service.write("[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/sh -c 'touch \"" +
                      QFile::encodeName(StartedMark()) + "\"'\n");
        service.close();
        QFile config(dir_.filePath(QStringLiteral("bus.conf")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QByteArray(kBusConfig).replace("@DIR@", bus_dir.toUtf8()).replace("@SERVICES@", services.toUtf8()));
        config.close();
        bus_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                                   QStringLiteral("--print-address=1"), QStringLiteral("--nofork")});
        ASSERT_TRUE(bus_.waitForStarted(5000)) << "dbus-daemon (package dbus-daemon) is needed";
        while (!bus_.canReadLine()) {
            ASSERT_TRUE(bus_.waitForReadyRead(5000)) << "the bus printed no address";
        }
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        ASSERT_FALSE(address_.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    }

    QString StartedMark() const { return dir_.filePath(QStringLiteral("secrets-started")); }

    void TearDown() override {
        Stop(keyring_);
        Stop(bus_);
    }

    // gnome-keyring with its login keyring made and unlocked by a password on its input, in folders of
    // the test.
    void StartKeyring() {
        for (const char* name : {"run", "data", "home"}) {
            ASSERT_TRUE(QDir().mkpath(dir_.filePath(QString::fromLatin1(name))));
        }
        QFile::setPermissions(dir_.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir_.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("HOME"), dir_.filePath(QStringLiteral("home")));
        keyring_.setProcessEnvironment(env);
        keyring_.start(QStringLiteral("gnome-keyring-daemon"),
                       {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"), QStringLiteral("--foreground")});
        ASSERT_TRUE(keyring_.waitForStarted(5000)) << "gnome-keyring-daemon (package gnome-keyring) is needed";
        keyring_.write("test-login-password");
        // No event loop runs here: write it out before closing, or the daemon waits for its input.
        ASSERT_TRUE(keyring_.waitForBytesWritten(5000));
        keyring_.closeWriteChannel();
        // Polled: the daemon tells nobody when it has taken its name on the bus. The guard only
        // stops a daemon that never comes up.
        QDeadlineTimer guard(60000);
        std::unique_ptr<zerlin::TokenVault> vault;
        while (!(vault = zerlin::MakeSecretServiceVault()) && !guard.hasExpired()) {
            QThread::msleep(50);
        }
        ASSERT_NE(vault, nullptr) << "the keyring did not come up on the bus: "
                                  << keyring_.readAllStandardError().toStdString()
                                  << keyring_.readAllStandardOutput().toStdString();
    }

    QTemporaryDir dir_;
    QProcess bus_;
    QProcess keyring_;
    QString address_;
};

TEST_F(TokenVaultTest, ThePairIsKeptInTheKeyringWhenOneRunsAndNowhereWhenNoneDoes) {
    // A bus without a running Secret Service: no store, and none started on demand (start-up would
    // wait for it). A start asked for would have left the mark before the bus answered.
    EXPECT_EQ(zerlin::MakeSecretServiceVault(), nullptr);
    EXPECT_FALSE(QFile::exists(StartedMark())) << "the store asked the bus to start a Secret Service";

    StartKeyring();
    std::unique_ptr<zerlin::TokenVault> vault = zerlin::MakeSecretServiceVault();
    ASSERT_NE(vault, nullptr);
    QString access;
    QString refresh;
    EXPECT_FALSE(vault->Load(access, refresh)) << "a fresh keyring holds no pair";
    ASSERT_TRUE(vault->Store(QStringLiteral("access-1"), QStringLiteral("refresh-1")));
    ASSERT_TRUE(vault->Store(QStringLiteral("access-2"), QStringLiteral("refresh-2")));

    // Another store object (the next run) finds the latest pair.
    std::unique_ptr<zerlin::TokenVault> next = zerlin::MakeSecretServiceVault();
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(next->Load(access, refresh));
    EXPECT_EQ(access, QStringLiteral("access-2"));
    EXPECT_EQ(refresh, QStringLiteral("refresh-2"));

    next->Clear();
    EXPECT_FALSE(vault->Load(access, refresh));
}

}  // namespace
