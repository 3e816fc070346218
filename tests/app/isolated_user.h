#pragma once
// A fresh user for one test: HOME, the XDG folders and the data root in a temporary folder, so
// the lock, the mailbox, the settings and the desktop files of the test touch nothing real.
#include <QProcessEnvironment>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <utility>
#include <vector>

#include "util/app_paths.h"

class IsolatedUser {
public:
    IsolatedUser() {
        for (const auto& [name, folder] : Folders()) {
            const QString path = dir_.filePath(folder);
            QDir().mkpath(path);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv(name, path.toLocal8Bit());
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
};
