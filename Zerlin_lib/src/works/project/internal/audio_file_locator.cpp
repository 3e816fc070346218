#include "works/project/internal/audio_file_locator.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

#include "util/app_paths.h"

namespace zerlin {

namespace {

constexpr qsizetype kMaxFilesToScan = 4;

bool LooksLikeAudio(const QString& file_name) {
    static const char* const kExtensions[] = {".wav", ".mp3", ".flac", ".ape", ".m4a", ".ogg", ".mp4", ".mp2"};
    for (const char* ext : kExtensions) {
        if (file_name.contains(QLatin1String(ext), Qt::CaseSensitive)) {
            return true;
        }
    }
    return false;
}

// The file name up to its first ".". Paths written on Windows use "\", so both separators count.
QString BaseNameOfStoredPath(const QString& path) {
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString file_name = path.mid(slash + 1);
    return file_name.left(file_name.indexOf(QLatin1Char('.')));
}

}  // namespace

QString LocateAudioFile(const QString& stored_path, const QString& project_path) {
    if (QFileInfo::exists(stored_path)) {
        return stored_path;
    }
    const QDir folder(QFileInfo(project_path).absolutePath());
    const QStringList names = folder.entryList(QDir::Files, QDir::Unsorted);
    if (names.size() > kMaxFilesToScan) {
        return stored_path;
    }
    const QString wanted_md5 = BaseNameOfStoredPath(stored_path);
    QString found = stored_path;
    for (const QString& name : names) {
        if (!LooksLikeAudio(name)) {
            continue;
        }
        const QString candidate = folder.absoluteFilePath(name);
        if (AppPaths::FileMd5ByPath(candidate) == wanted_md5) {
            found = candidate;  // a later match wins
        }
    }
    return found;
}

}  // namespace zerlin
