#pragma once
// The data root, its fixed sub-folders and small file utilities. Stateless; any thread.
#include <QString>

class QIODevice;

namespace zerlin {

/// Folders of the data root and path helpers. Every call recomputes its answer from the file
/// system (nothing is cached), so a "portable" entry that appears or disappears takes effect
/// at the next call.
///
/// Environment overrides (used by tests and development runs so nothing touches the real
/// home folder): ZERLIN_APP_DIR stands in for the executable's folder, ZERLIN_DATA_ROOT for
/// the per-user application-data folder.
class AppPaths final {
public:
    AppPaths() = delete;

    // Folders ----------------------------------------------------------------------------
    /// The executable's folder when it holds an entry named "portable", else the per-user
    /// application-data folder (created on every call).
    static QString DataRoot();
    static bool IsPortable();
    static QString AppDir();

    static QString ConfigDir();
    static QString DbDir();
    static QString LogFileDir();
    static QString TemplateProjectsDir();
    static QString AiTagDir();
    static QString AutoBackupDir();
    static QString WorkAudioDir();
    static QString BannerProjectDir();
    static QString HeadImgDir();
    static QString MaterialAuditionDir();
    static QString MaterialBeatDir();
    static QString MaterialBgmDir();
    static QString SensorsDir();
    static QString TaskFileDir();
    static QString AppUpdateDir();
    /// The data root joined with `name`, created as a folder when missing.
    static QString DataFilePath(const QString& name);

    /// The user's desktop folder: where open and save dialogs start when nothing is remembered.
    static QString StandardLocation();
    /// Creates the folder with its missing parents; a failure is not reported.
    static void MakePath(const QString& path);

    // Path utilities ---------------------------------------------------------------------
    static QString AbsoluteDirOf(const QString& path);
    static QString ParentDirOf(const QString& path);
    /// Text after the last "." of the file name, without the dot.
    static QString FileSuffix(const QString& path);
    /// Text from the last "." of the whole path on, dot included; the whole path without a dot.
    static QString SuffixWithDot(const QString& path);
    /// The file name up to its last ".".
    static QString CompleteBaseName(const QString& path);
    /// Text after the last "/"; empty when the path ends with "/".
    static QString FileNameOfPath(const QString& path);
    /// The file name without its suffix; the path itself when it has no "/" or ends with "/".
    static QString BaseNameOfPath(const QString& path);
    /// The installer's file name handed to the update script; the path itself when it has no
    /// "/" or ends with "/".
    static QString LeafNameOfPath(const QString& path);
    /// `name` + "." + `suffix`, unless either is empty or the name already ends with it
    /// (case-insensitive).
    static QString EnsureSuffix(const QString& name, const QString& suffix);
    static QString ToNativeSeparators(const QString& path);

    // File utilities ---------------------------------------------------------------------
    /// MD5 of an unopened device's content as 32 lower-case hex digits; empty when it cannot
    /// be opened. Reads in chunks of at most 10240 bytes and closes the device again.
    static QString FileMd5(QIODevice& device);
    static QString FileMd5ByPath(const QString& path);
    /// True when the file exists and its MD5 equals `md5` exactly (case-sensitive).
    static bool FileMd5Equals(const QString& path, const QString& md5);
    /// Moves `source` to `target`. With `overwrite` an existing target is replaced in one
    /// atomic rename, so the target is never missing if the move fails.
    static bool ReplaceFile(const QString& source, const QString& target, bool overwrite);
    static bool MoveToTrash(const QString& path);
    /// Copies an imported audio file into the work-audio folder under "<md5>.<suffix>" and
    /// returns the copy's path; equal files share one copy. A missing file returns `path`.
    static QString CopyToWorkAudio(const QString& path);
};

}  // namespace zerlin
