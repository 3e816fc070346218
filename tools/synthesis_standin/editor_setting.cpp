/*
 * Takes on the editor's application names to find its settings file, narrows that file to its
 * owner, and only then lets QSettings write the endpoint. A step that fails ends the call with
 * false.
 */
#include "synthesis_standin/editor_setting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>

#include "util/app_paths.h"

namespace zerlin::synthesis_standin {

bool WriteEditorEndpoint(int argc, char** argv, const std::string& endpoint) {
    QCoreApplication app(argc, argv);
    // The editor's names, so the same per-user folder is found.
    QCoreApplication::setOrganizationName(QStringLiteral("Pellora"));
    QCoreApplication::setApplicationName(QStringLiteral("Zerlin3"));
    const QString path = QDir(AppPaths::ConfigDir()).filePath(QStringLiteral("setting.ini"));
    QFile file(path);
    const QFile::Permissions owner_only = QFile::ReadOwner | QFile::WriteOwner;
    // A missing file is created empty first, so QSettings finds it with the narrow permissions
    // already set.
    if (!file.exists() && !file.open(QIODevice::WriteOnly, owner_only)) {
        return false;
    }
    file.close();
    if (!file.setPermissions(owner_only)) {
        return false;
    }
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(QStringLiteral("app_setting/synthesis_endpoint"), QString::fromStdString(endpoint));
    // Forces the write now, so that the status below covers it.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

}  // namespace zerlin::synthesis_standin
