#pragma once
#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace zerlin {

class MaterialData;

/// Where a material's files live on disk and whether they are complete. GUI thread only (the
/// digests of CacheDigests are computed on the global thread pool, the cache is filled here).
///
/// A material's title comes from the service, so it is reduced to one file-name component
/// before it names a file: download, test, preview, import and drag all use these paths.
class MaterialFiles final {
public:
    MaterialFiles() = delete;

    /// `name` as one harmless file-name component: separators, characters the common file
    /// systems refuse and control characters become "_", a name of only dots becomes "_",
    /// and it is cut to a length every file system takes.
    static QString SafeFileName(const QString& name);

    /// Title + suffix of `source_url` inside `folder`, or empty when the name would leave it.
    static QString FileIn(const QString& folder, const QString& title, const QString& source_url);

    /// "beat": the loop in "material_bgm"; "flow": the note pattern in "material_beat".
    static QString MainPath(const MaterialData& material);
    /// "flow": the audition sample in "material_audition"; empty for any other type.
    static QString AuditionPath(const MaterialData& material);
    /// The file a preview plays: the audition sample of a "flow", else the main file.
    static QString PreviewPath(const MaterialData& material);

    /// Every file of the material exists and its MD5 equals the record's digest.
    static bool IsDownloaded(const MaterialData& material);

    /// `FileMd5Equals`, with the digest of a file kept while its size and modification time
    /// stay the same, so pressing rows does not hash the same files again and again.
    static bool FileMatches(const QString& path, const QString& md5);
    /// Computes the digests of the materials' files not cached yet, several files at once on
    /// the global thread pool, and returns when all are in the cache: a long list of
    /// downloaded materials is checked in a fraction of the time one file after another takes.
    static void CacheDigests(const QList<std::shared_ptr<MaterialData>>& materials);

    /// A file whose digest is not cached yet, with the size and time it had when listed.
    struct PendingDigest {
        QString path;
        qint64 size = 0;
        qint64 modified_ms = 0;
        QString md5;
    };
    /// The materials' files that CacheDigests would hash (GUI thread: reads the cache).
    static std::vector<PendingDigest> PendingDigests(const QList<std::shared_ptr<MaterialData>>& materials);
    /// Fills in each entry's digest, one file after another on the calling thread (a pool task may
    /// call it: it waits for no other pool thread); any thread, touches no cache.
    static void ComputeDigests(std::vector<PendingDigest>& pending);
    /// Puts computed digests into the cache (GUI thread).
    static void StoreDigests(std::vector<PendingDigest> done);
    static void ForgetDigests();
};

}  // namespace zerlin
