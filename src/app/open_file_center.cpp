#include "app/open_file_center.h"

#include <QDir>
#include <QSaveFile>

#include "common/log_line.h"
#include "util/app_paths.h"
#include "util/regular_file.h"

namespace zerlin {

OpenFileCenter::OpenFileCenter(QObject* parent) : QObject(parent) {
    file_.setFileName(AppPaths::LogFileDir() + QDir::separator() + QStringLiteral("temp_open_file"));
}

OpenFileCenter::~OpenFileCenter() {
    file_.close();
    ZL_LOG_DEBUG("LOG_CAT_APP") << "open file center destroy";
}

bool OpenFileCenter::FileExists() {
    const bool exists = file_.exists();
    ZL_LOG_DEBUG("LOG_CAT_APP") << "open file center file exist: " << exists;
    return exists;
}

QString OpenFileCenter::ReadFilePath() {
    file_.close();  // the writer replaces the file: read the one now under the name
    // Polled on the GUI thread: whatever lies under the name, a FIFO or a device must not hang it.
    constexpr qint64 kMaxPathBytes = 64 * 1024;
    QByteArray bytes;
    if (ReadRegularFile(file_.fileName(), kMaxPathBytes, &bytes) != FileReadStatus::kOk) {
        return {};
    }
    return QString::fromUtf8(bytes);
}

void OpenFileCenter::DeleteFile() {
    if (!file_.exists()) {
        return;
    }
    file_.close();
    const bool removed = file_.remove();
    ZL_LOG_DEBUG("LOG_CAT_APP") << "open file center delete file: " << removed;
}

bool OpenFileCenter::WriteFilePath(const QString& path) {
    file_.close();
    // A temporary file in the same folder renamed onto the mailbox: the running instance polls
    // without a lock and would otherwise read a truncated or half-written path.
    QSaveFile out(file_.fileName());
    if (!out.open(QIODevice::WriteOnly)) {
        ZL_LOG_WARNING("LOG_CAT_APP") << "open file center cannot write: " << out.errorString();
        return false;
    }
    out.write(path.toUtf8());
    return out.commit();
}

}  // namespace zerlin
