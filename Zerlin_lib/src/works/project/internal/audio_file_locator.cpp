/*
 * Finds a clip again after its stored path stopped working, by matching content hashes against the
 * name the path carries. Locate tries the stored path first, then walks a candidate list that
 * Candidates builds once from the project's folder. Md5Of fills in each candidate's hash on first
 * need, and the hash stays in the list for later lookups on the same locator.
 */
#include "works/project/internal/audio_file_locator.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "util/regular_file.h"

namespace zerlin {

namespace {

// Counts every file listed in the folder, the project file and other non-audio ones included; with
// five, none is hashed.
constexpr qsizetype kMaxFilesToScan = 4;
constexpr qsizetype kHashChunkBytes = 256 * 1024;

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
    // With no separator lastIndexOf gives -1, so mid(0) keeps the whole string:
    // "C:\clips\ab12.wav" gives "ab12", and so does "ab12".
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString file_name = path.mid(slash + 1);
    return file_name.left(file_name.indexOf(QLatin1Char('.')));
}

}  // namespace

AudioFileLocator::AudioFileLocator(const QString& project_path, std::function<bool()> cancelled)
    : folder_(QFileInfo(project_path).absolutePath()), cancelled_(std::move(cancelled)) {}

QString AudioFileLocator::Locate(const QString& stored_path) {
    if (QFileInfo::exists(stored_path)) {
        return stored_path;
    }
    const QString wanted_md5 = BaseNameOfStoredPath(stored_path);
    // An unreadable candidate has an empty hash, which would equal an empty name.
    if (wanted_md5.isEmpty()) {
        return stored_path;
    }
    // Called to fill candidates_; the loop goes through the member because it stores hashes, which
    // the returned const reference forbids.
    Candidates();
    QString found = stored_path;
    for (Candidate& candidate : *candidates_) {
        if (cancelled_ && cancelled_()) {
            return stored_path;
        }
        if (!candidate.md5) {
            candidate.md5 = Md5Of(candidate.path);
        }
        // toHex gives lowercase digits, so a name in uppercase hex does not match.
        if (*candidate.md5 == wanted_md5) {
            found = candidate.path;  // a later match wins
        }
    }
    return found;
}

const QList<AudioFileLocator::Candidate>& AudioFileLocator::Candidates() {
    if (candidates_) {
        return *candidates_;
    }
    // Set before listing, so a folder with nothing to offer is also remembered and not listed
    // again.
    candidates_.emplace();
    const QDir folder(folder_);
    const QStringList names = folder.entryList(QDir::Files, QDir::Unsorted);
    if (names.size() > kMaxFilesToScan) {
        return *candidates_;
    }
    for (const QString& name : names) {
        if (LooksLikeAudio(name)) {
            candidates_->append({folder.absoluteFilePath(name), std::nullopt});
        }
    }
    return *candidates_;
}

// Read through the regular-file check: a FIFO given an audio name would hold the open for good.
// A hash cut short by a cancel is empty, so it matches nothing.
QString AudioFileLocator::Md5Of(const QString& path) const {
    RegularFile file = RegularFile::Open(path);
    if (!file.ok()) {
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray buffer(kHashChunkBytes, Qt::Uninitialized);
    for (;;) {
        if (cancelled_ && cancelled_()) {
            return {};
        }
        const ssize_t n = ::read(file.fd(), buffer.data(), static_cast<size_t>(buffer.size()));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A read error drops the partial hash, which would describe only part of the content.
        if (n < 0) {
            return {};
        }
        if (n == 0) {
            break;
        }
        hash.addData(QByteArrayView(buffer.data(), n));
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString LocateAudioFile(const QString& stored_path, const QString& project_path) {
    return AudioFileLocator(project_path).Locate(stored_path);
}

}  // namespace zerlin
