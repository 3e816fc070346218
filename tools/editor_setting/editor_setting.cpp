/*
 * Stores the given key/value pairs in the user's INI file through QSettings, after the file has
 * been created or restricted to owner-only access.
 */
#include "editor_setting/editor_setting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>

#include "util/app_paths.h"

namespace zerlin::standin {

bool WriteEditorSettings(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& values) {
    QCoreApplication app(argc, argv);
    // The editor's names, so the same per-user folder is found.
    QCoreApplication::setOrganizationName(QStringLiteral("Pellora"));
    QCoreApplication::setApplicationName(QStringLiteral("Zerlin3"));
    const QString path = QDir(AppPaths::ConfigDir()).filePath(QStringLiteral("setting.ini"));
    QFile file(path);
    const QFile::Permissions owner_only = QFile::ReadOwner | QFile::WriteOwner;
    // A missing file is created here; an existing one keeps its contents and is only restricted by
    // setPermissions below.
    if (!file.exists() && !file.open(QIODevice::WriteOnly, owner_only)) {
        return false;
    }
    file.close();
    if (!file.setPermissions(owner_only)) {
        return false;
    }
    QSettings settings(path, QSettings::IniFormat);
    for (const auto& [key, value] : values) {
        settings.setValue(QString::fromStdString(key), QString::fromStdString(value));
    }
    // setValue only changes the settings in memory, so sync must run before status() can report a
    // failed write.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

}  // namespace zerlin::standin
