/*
 * Maps materials to their local files and decides by MD5 whether those files are the ones the
 * record describes. Paths are built from title and address through FileIn, which keeps them
 * directly inside their folder. Digests are cached by path with the file's size and modification
 * time, so an unchanged file is hashed once. A batch can be warmed in three steps: PendingDigests
 * reads the cache, ComputeDigests only hashes and may run on a pool thread, and StoreDigests
 * writes the results back.
 */
#include "view/material/material_files.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <vector>

#include "common/file_name_chars.h"
#include "models/network/material_data.h"
#include "util/app_paths.h"

namespace zerlin {
namespace {

// Leaves room for the suffix and the folder within the common 255-byte name limit.
constexpr int kMaxNameChars = 80;

// The default size of -1 equals no real file size, so a newly inserted entry is always hashed
// before use.
struct CachedDigest {
    qint64 size = -1;
    qint64 modified_ms = 0;
    QString md5;
};

// One cache for the whole process, without a lock: everything that touches it must run on the same
// thread. Of the three batch steps only ComputeDigests stays away from it.
QHash<QString, CachedDigest>& DigestCache() {
    static QHash<QString, CachedDigest> cache;
    return cache;
}

}  // namespace

QString MaterialFiles::SafeFileName(const QString& name) {
    QString safe = ReplaceUnsafeFileNameChars(name).trimmed();
    if (safe.size() > kMaxNameChars) {
        safe.truncate(kMaxNameChars);
        // The limit counts UTF-16 units, so the cut may split a pair; dropping the orphaned first
        // half leaves 79.
        if (safe.back().isHighSurrogate()) {
            safe.chop(1);
        }
    }
    // Starting from true also catches the empty name. Both "" and ".." become "_", since neither
    // can name a file in the folder.
    bool only_dots = true;
    for (QChar c : safe) {
        only_dots = only_dots && c == QLatin1Char('.');
    }
    return only_dots ? QStringLiteral("_") : safe;
}

QString MaterialFiles::FileIn(const QString& folder, const QString& title, const QString& source_url) {
    // The suffix comes from the address as well: "a.test/x" has the suffix ".test/x".
    const QString name = SafeFileName(title + AppPaths::SuffixWithDot(source_url));
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const QString path = QDir::cleanPath(root + QLatin1Char('/') + name);
    // A name that still led elsewhere, such as "a/b", would have a parent other than the root. The
    // empty path returned then counts as not downloaded in FileMatches.
    if (QFileInfo(path).absolutePath() != root) {
        return QString();
    }
    return QDir::toNativeSeparators(path);
}

QString MaterialFiles::MainPath(const MaterialData& material) {
    const bool flow = material.type() == QLatin1String("flow");
    return FileIn(flow ? AppPaths::MaterialBeatDir() : AppPaths::MaterialBgmDir(), material.title(), material.url());
}

QString MaterialFiles::AuditionPath(const MaterialData& material) {
    if (material.type() != QLatin1String("flow")) {
        return QString();
    }
    return FileIn(AppPaths::MaterialAuditionDir(), material.title(), material.sample_url());
}

QString MaterialFiles::PreviewPath(const MaterialData& material) {
    return material.type() == QLatin1String("flow") ? AuditionPath(material) : MainPath(material);
}

// A pattern needs both its main file and its audition file; for other types the main file is
// enough.
bool MaterialFiles::IsDownloaded(const MaterialData& material) {
    if (!FileMatches(MainPath(material), material.md5())) {
        return false;
    }
    return material.type() != QLatin1String("flow") || FileMatches(AuditionPath(material), material.sample_md5());
}

// Hashes on the calling thread when the cache has no current entry, which can take time for a
// large file; warming the cache beforehand avoids that.
bool MaterialFiles::FileMatches(const QString& path, const QString& md5) {
    if (path.isEmpty()) {
        return false;
    }
    const QFileInfo info(path);
    if (!info.isFile()) {
        // The entry goes with the file, so the cache does not keep digests for deleted paths that
        // are checked again.
        DigestCache().remove(path);
        return false;
    }
    const qint64 size = info.size();
    const qint64 modified = info.lastModified().toMSecsSinceEpoch();
    CachedDigest& cached = DigestCache()[path];
    if (cached.size != size || cached.modified_ms != modified) {
        cached.size = size;
        cached.modified_ms = modified;
        cached.md5 = AppPaths::FileMd5ByPath(path);
    }
    // An empty digest never matches, not even a record whose own MD5 is empty. The comparison is
    // case-sensitive.
    return !cached.md5.isEmpty() && cached.md5 == md5;
}

std::vector<MaterialFiles::PendingDigest> MaterialFiles::PendingDigests(
    const QList<std::shared_ptr<MaterialData>>& materials) {
    // Sizes and times are read here, before the hashing: a file that changes meanwhile no
    // longer matches its entry and is hashed again when it is next checked.
    std::vector<PendingDigest> pending;
    // Two materials with the same path are hashed once per batch.
    QSet<QString> seen;
    const auto add = [&](const QString& path) {
        if (path.isEmpty() || seen.contains(path)) {
            return;
        }
        seen.insert(path);
        const QFileInfo info(path);
        if (!info.isFile()) {
            return;
        }
        const qint64 size = info.size();
        const qint64 modified = info.lastModified().toMSecsSinceEpoch();
        const auto cached = DigestCache().constFind(path);
        if (cached != DigestCache().constEnd() && cached->size == size && cached->modified_ms == modified) {
            return;
        }
        pending.push_back({path, size, modified, QString()});
    };
    for (const auto& material : materials) {
        if (material != nullptr) {
            add(MainPath(*material));
            // Empty for anything but a pattern, and add skips empty paths.
            add(AuditionPath(*material));
        }
    }
    return pending;
}

void MaterialFiles::ComputeDigests(std::vector<PendingDigest>& pending) {
    // One after another on the caller's pool thread: a blocking map onto the same pool from
    // inside a pool task waits forever once every pool thread is such a caller (two lists on two cores).
    for (PendingDigest& entry : pending) {
        entry.md5 = AppPaths::FileMd5ByPath(entry.path);
    }
}

// Each digest is stored with the size and time read before hashing, replacing an older entry for
// that path.
void MaterialFiles::StoreDigests(std::vector<PendingDigest> done) {
    for (PendingDigest& entry : done) {
        DigestCache().insert(entry.path, CachedDigest{entry.size, entry.modified_ms, std::move(entry.md5)});
    }
}

// Runs all three steps on the calling thread, which must be the cache's own. To hash in the
// background, call them separately and send only ComputeDigests to the pool.
void MaterialFiles::CacheDigests(const QList<std::shared_ptr<MaterialData>>& materials) {
    std::vector<PendingDigest> pending = PendingDigests(materials);
    if (pending.empty()) {
        return;
    }
    ComputeDigests(pending);
    StoreDigests(std::move(pending));
}

// The next check of each file hashes it again.
void MaterialFiles::ForgetDigests() { DigestCache().clear(); }

}  // namespace zerlin
