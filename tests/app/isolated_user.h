#pragma once
// A fresh user for one test: HOME, the XDG folders and the data root in a temporary folder, so
// the lock, the mailbox, the settings and the desktop files of the test touch nothing real.
#include <QProcessEnvironment>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <utility>
#include <vector>

#include "support/data_root.h"
#include "util/app_paths.h"

class IsolatedUser {
public:
    IsolatedUser() {
        for (const auto& [name, folder] : Folders()) {
            const QString path = dir_.filePath(folder);
            QDir().mkpath(path);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            // Put back as found when the user goes: the folders go with it.
            vars_.push_back(std::make_unique<zerlin::testing::ScopedEnvVar>(name, path.toLocal8Bit()));
        }
    }

    QString Path(const QString& name) const { return dir_.filePath(name); }
    QString DataHome() const { return Path(QStringLiteral("share")); }
    QString DataRoot() const { return Path(QStringLiteral("zerlin")); }

    /// This process's environment, which holds the user's folders: for the second process.
    static QProcessEnvironment Environment() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    /// Points every outside service of the editor at a loopback port where nothing listens, so a
    /// start in the test reaches no real host (the defaults name remote ones) and fails fast.
    static void KeepServicesOnLoopback() {
        QSettings settings(SettingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("app_setting/rest_service_base"), QStringLiteral("http://127.0.0.1:1"));
        settings.setValue(QStringLiteral("app_setting/open_api_base"), QStringLiteral("http://127.0.0.1:1"));
        settings.setValue(QStringLiteral("app_setting/chat_feedback_url"), QStringLiteral("http://127.0.0.1:1/report/feedback"));
        settings.setValue(QStringLiteral("app_setting/synthesis_endpoint"), QStringLiteral("127.0.0.1:1"));
    }

    /// The settings file as the settings provider writes it.
    static QString SettingsFile() {
        return QDir(zerlin::AppPaths::ConfigDir()).filePath(QStringLiteral("setting.ini"));
    }

private:
    static std::vector<std::pair<const char*, QString>> Folders() {
        return {{"HOME", QStringLiteral("home")},           {"XDG_DATA_HOME", QStringLiteral("share")},
                {"XDG_CONFIG_HOME", QStringLiteral("config")}, {"XDG_CACHE_HOME", QStringLiteral("cache")},
                {"XDG_RUNTIME_DIR", QStringLiteral("run")},     {"ZERLIN_DATA_ROOT", QStringLiteral("zerlin")}};
    }

    QTemporaryDir dir_;
    std::vector<std::unique_ptr<zerlin::testing::ScopedEnvVar>> vars_;
};
