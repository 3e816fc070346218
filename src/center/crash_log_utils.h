#pragma once
#include <QObject>
#include <QString>

#include "util/singleton.h"

namespace zerlin {

/// Packs the latest crash dump, optionally with the auto-backup of the work open at the crash,
/// into a zip archive and uploads it to the own service. Process-wide, GUI thread only.
class CrashLogUtils final : public QObject {
    Q_OBJECT
public:
    explicit CrashLogUtils(QObject* parent = nullptr) : QObject(parent) {}

    static CrashLogUtils* GetInstance() { return Singleton<CrashLogUtils>::GetInstance(); }

    /// The dump "<dump_id>.dmp" of the data folder "win"; the stored dump id is cleared at once,
    /// and the archive is removed once the upload has its answer.
    void UploadCrashLogWithProFile(const QString& dump_id, int crashed_work_id, bool with_work_file);

    /// The archive an upload of `dump_id` sends.
    static QString ArchivePath(const QString& dump_id);
};

}  // namespace zerlin
