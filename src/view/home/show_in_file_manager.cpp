/*
 * Shows a path by a session bus call to the file manager, falling back to the desktop's URL
 * handler when that call cannot be sent.
 */
#include "view/home/show_in_file_manager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace zerlin {

namespace {

bool ShowItemsOverBus(const QString& path, bool is_folder) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    // Checked before sending, because send() only reports that the message was queued, not that a
    // file manager received it.
    if (!bus.isConnected() || bus.interface() == nullptr || !bus.interface()->isServiceRegistered(service).value()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       service, is_folder ? QStringLiteral("ShowFolders")
                                                                          : QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // Does not wait for a reply, so the GUI thread is not held up.
    return bus.send(call);
}

}  // namespace

void ShowInFileManager(const QString& path) {
    const QFileInfo info(path);
    const bool is_folder = info.isDir();
    if (ShowItemsOverBus(info.absoluteFilePath(), is_folder)) {
        return;
    }
    // For a file its folder is opened, "/a/b.txt" giving "/a", since opening the file itself would
    // start its application.
    QDesktopServices::openUrl(QUrl::fromLocalFile(is_folder ? info.absoluteFilePath() : info.absolutePath()));
}

}  // namespace zerlin
