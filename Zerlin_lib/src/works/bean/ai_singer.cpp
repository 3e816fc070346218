/*
 * Turns image names taken from server data into local PNG paths and falls back to a built-in
 * avatar or an empty text. The AISinger getters all go through HeadImagePath(), which checks the
 * name before joining it to the folder and the resulting path after.
 */
#include "works/bean/ai_singer.h"

#include <QDir>
#include <QFileInfo>

#include "util/app_paths.h"

namespace zerlin {

bool IsPlainFileName(const QString& name) {
    // Two dots are refused anywhere, so "a..b" fails as well as "..".
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QStringLiteral(".."));
}

QString SingerAvatarResource() { return QStringLiteral(":/img/singer/%1").arg(QStringLiteral("default_normal")); }

QString ImageFileNameOfUrl(const QString& url) {
    const QString name = AppPaths::BaseNameOfPath(url);
    return IsPlainFileName(name) ? name : QString();
}

QString HeadImageFolder() { return QDir::cleanPath(QFileInfo(AppPaths::HeadImgDir()).absoluteFilePath()); }

QString HeadImagePath(const QString& name, const QString& headImageFolder) {
    if (!IsPlainFileName(name)) {
        return {};
    }
    const QString folder = headImageFolder.isEmpty() ? HeadImageFolder() : headImageFolder;
    const QString path = QDir(folder).filePath(AppPaths::EnsureSuffix(name, QStringLiteral("png")));
    // The name checks above already rule out separators; this keeps the promise for any
    // platform rule they miss (a drive prefix, say).
    const QString cleaned = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The comparison is textual, so a passed folder must already be absolute and clean, or every
    // name is refused. The added slash keeps a sibling such as "/x/HeadImg2" from matching
    // "/x/HeadImg"; the length test demands something after it.
    if (!cleaned.startsWith(folder + QLatin1Char('/')) || cleaned.size() <= folder.size() + 1) {
        return {};
    }
    return path;
}

QString AISinger::GetTrackImagePath(const QString& folder) const {
    const QString path = HeadImagePath(track_image_file_, folder);
    return path.isEmpty() ? SingerAvatarResource() : path;
}

QString AISinger::GetMetadataImagePath(const QString& folder) const {
    // No default avatar here: an empty text tells the caller there is no background.
    return metadata_ ? HeadImagePath(metadata_->track_background_file(), folder) : QString();
}

QString AISinger::GetOriginalImagePath(const QString& folder) const {
    const QString path = HeadImagePath(original_image_file_, folder);
    return path.isEmpty() ? SingerAvatarResource() : path;
}

}  // namespace zerlin
