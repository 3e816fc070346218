/*
 * Works out where the program keeps its data and adds small path and file helpers on top. A
 * sub-folder getter asks for the data root, joins its own name to it and creates the folder, so
 * merely asking for such a path can write to disk. The digest helpers share one process-wide
 * cancel flag, which the reading loop checks before each chunk. Importing audio joins both halves:
 * the digest supplies the file name and a folder getter the place.
 */
#include "util/app_paths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <system_error>

#include "util/file_digests.h"

namespace zerlin {

namespace {

// Also bounds how much a running digest still reads once it has been cancelled.
constexpr qint64 kMd5ChunkBytes = 10240;
// Set once, at quit; read by digests on pool threads.
std::atomic<bool> digests_cancelled{false};

QString SubFolder(const QString& name) {
    const QString path = QDir(AppPaths::DataRoot()).filePath(name);
    AppPaths::MakePath(path);
    return path;
}

// AppDataLocation is built from the organization and application names, so these must be set on
// the application object before the first call, or the data lands in another folder.
QString PerUserDataRoot() {
    const QString overridden = qEnvironmentVariable("ZERLIN_DATA_ROOT");
    if (!overridden.isEmpty()) {
        return overridden;
    }
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

}  // namespace

// Folders ------------------------------------------------------------------------------------

QString AppPaths::DataRoot() {
    // Portable mode wins over ZERLIN_DATA_ROOT, which is not read at all in that case.
    if (IsPortable()) {
        return AppDir();
    }
    const QString root = PerUserDataRoot();
    MakePath(root);
    return root;
}

// A file or a folder of that name will do. It is looked up in AppDir(), so ZERLIN_APP_DIR also
// decides which "portable" entry counts.
bool AppPaths::IsPortable() { return QFileInfo::exists(QDir(AppDir()).filePath(QStringLiteral("portable"))); }

QString AppPaths::AppDir() {
    const QString overridden = qEnvironmentVariable("ZERLIN_APP_DIR");
    if (!overridden.isEmpty()) {
        return overridden;
    }
    // Needs a live QCoreApplication; without one Qt returns an empty path.
    return QCoreApplication::applicationDirPath();
}

QString AppPaths::ConfigDir() { return SubFolder(QStringLiteral("Config")); }
QString AppPaths::DbDir() { return SubFolder(QStringLiteral("db")); }
QString AppPaths::LogFileDir() { return SubFolder(QStringLiteral("log_file")); }
QString AppPaths::TemplateProjectsDir() { return SubFolder(QStringLiteral("template_projects")); }
QString AppPaths::AiTagDir() { return SubFolder(QStringLiteral("ai_tag")); }
QString AppPaths::AutoBackupDir() { return SubFolder(QStringLiteral("auto_backup")); }
QString AppPaths::WorkAudioDir() { return SubFolder(QStringLiteral("work_audio")); }
QString AppPaths::BannerProjectDir() { return SubFolder(QStringLiteral("banner_project")); }
QString AppPaths::HeadImgDir() { return SubFolder(QStringLiteral("HeadImg")); }
QString AppPaths::MaterialAuditionDir() { return SubFolder(QStringLiteral("material_audition")); }
QString AppPaths::MaterialBeatDir() { return SubFolder(QStringLiteral("material_beat")); }
QString AppPaths::MaterialBgmDir() { return SubFolder(QStringLiteral("material_bgm")); }
QString AppPaths::SensorsDir() { return SubFolder(QStringLiteral("sensors")); }
QString AppPaths::TaskFileDir() { return SubFolder(QStringLiteral("task_file")); }
QString AppPaths::AppUpdateDir() { return SubFolder(QStringLiteral("app_update")); }
QString AppPaths::DataFilePath(const QString& name) { return SubFolder(name); }

QString AppPaths::StandardLocation() { return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation); }

void AppPaths::MakePath(const QString& path) {
    // An ordinary file at this path also counts as existing, and then no folder is made.
    if (!QDir().exists(path)) {
        QDir().mkpath(path);
    }
}

// Path utilities -----------------------------------------------------------------------------

QString AppPaths::AbsoluteDirOf(const QString& path) { return QFileInfo(path).absolutePath(); }

// The first absolutePath() drops the file name, the second the folder: "/a/b/c.wav" gives "/a/b",
// then "/a".
QString AppPaths::ParentDirOf(const QString& path) { return QFileInfo(QFileInfo(path).absolutePath()).absolutePath(); }

QString AppPaths::FileSuffix(const QString& path) { return QFileInfo(path).suffix(); }

QString AppPaths::SuffixWithDot(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? path : path.mid(dot);
}

QString AppPaths::CompleteBaseName(const QString& path) { return QFileInfo(path).completeBaseName(); }

QString AppPaths::FileNameOfPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString AppPaths::BaseNameOfPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Just "/" separates here, so a path written with backslashes alone comes back whole, suffix
    // included.
    if (slash < 0 || slash == path.size() - 1) {
        return path;
    }
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // Covers both a missing dot (-1) and a dot in a folder name: in "/a.b/song" the dot is at 2
    // and the slash at 4, so the answer is "song".
    if (dot < slash) {
        return path.mid(slash + 1);
    }
    // For "/a/song.v1.mp3" the slash is at 2 and the last dot at 10, so 7 characters remain:
    // "song.v1".
    return path.mid(slash + 1, dot - slash - 1);
}

QString AppPaths::LeafNameOfPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || slash == path.size() - 1) {
        return path;
    }
    return path.mid(slash + 1);
}

QString AppPaths::EnsureSuffix(const QString& name, const QString& suffix) {
    if (name.isEmpty() || suffix.isEmpty()) {
        return name;
    }
    // `suffix` comes without its dot: "song" and "wav" give "song.wav", while "song.WAV" stays as
    // it is.
    const QString dotted = QLatin1Char('.') + suffix;
    if (name.endsWith(dotted, Qt::CaseInsensitive)) {
        return name;
    }
    return name + dotted;
}

QString AppPaths::ToNativeSeparators(const QString& path) { return QDir::toNativeSeparators(path); }

// File utilities -----------------------------------------------------------------------------

void CancelFileDigests() { digests_cancelled.store(true, std::memory_order_relaxed); }

// Relaxed order is enough, as the flag publishes no other data; a digest just has to see it at
// some later chunk.
bool FileDigestsCancelled() { return digests_cancelled.load(std::memory_order_relaxed); }

QString AppPaths::FileMd5(QIODevice& device) {
    // The size is taken once, so bytes appended during the digest are not hashed. 25000 bytes are
    // read as 10240, 10240 and 4520; an empty file skips the loop and gets the MD5 of no bytes,
    // not an empty string.
    qint64 remaining = device.size();
    if (!device.open(QIODevice::ReadOnly)) {
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    std::array<char, kMd5ChunkBytes> buffer{};
    qint64 chunk = std::min(remaining, kMd5ChunkBytes);
    while (chunk > 0) {
        if (FileDigestsCancelled()) {
            device.close();
            return {};
        }
        const qint64 read = device.read(buffer.data(), chunk);
        if (read < 1) {
            break;
        }
        hash.addData(QByteArrayView(buffer.data(), read));
        remaining -= read;
        chunk = std::min(remaining, kMd5ChunkBytes);
    }
    device.close();
    return QString::fromLatin1(hash.result().toHex());
}

QString AppPaths::FileMd5ByPath(const QString& path) {
    QFile file(path);
    return FileMd5(file);
}

bool AppPaths::FileMd5Equals(const QString& path, const QString& md5) {
    // The existence check matters: a missing file has an empty digest, which would otherwise equal
    // an empty `md5`.
    return QFileInfo::exists(path) && FileMd5ByPath(path) == md5;
}

bool AppPaths::ReplaceFile(const QString& source, const QString& target, bool overwrite) {
    if (overwrite && QFileInfo::exists(target)) {
        // Removing the target first would leave nothing at either name if the rename then
        // failed; a filesystem rename replaces the target in one step instead.
        std::error_code error;
        // Building the paths from UTF-16 keeps names outside ASCII intact, and the error_code
        // overload reports failure without throwing.
        std::filesystem::rename(std::filesystem::path(source.toStdU16String()),
                                std::filesystem::path(target.toStdU16String()), error);
        return !error;
    }
    // QFile::rename refuses an existing target, so without `overwrite` the call returns false and
    // both files stay.
    return QFile::rename(source, target);
}

bool AppPaths::MoveToTrash(const QString& path) {
    if (!QFileInfo::exists(path)) {
        return false;
    }
    return QFile::moveToTrash(path);
}

QString AppPaths::CopyToWorkAudio(const QString& path) {
    if (!QFileInfo::exists(path)) {
        return path;
    }
    const QString name = FileMd5ByPath(path) + QLatin1Char('.') + QFileInfo(path).suffix();
    const QString target = QDir(WorkAudioDir()).filePath(name);
    // The name carries the content's digest, so an existing target is taken as the same audio and
    // not copied again. Equal content under another suffix gets its own copy.
    if (!QFileInfo::exists(target)) {
        QFile::copy(path, target);
    }
    return target;
}

}  // namespace zerlin
