/*
 * Turns one crash dump into a zip archive and sends it through ModelProvider's signals. The dump,
 * and on request the auto-backup of a work, are copied into a fresh folder named after the dump
 * id, and that folder is compressed to a file beside it. The answer arrives later, again by
 * signal: either outcome deletes the archive, and success also reports the crash to SensorCenter.
 */
#include "center/crash_log_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <JlCompress.h>

#include "center/sensor_center.h"
#include "center/user_work_center.h"
#include "common/app_constants.h"
#include "common/log_line.h"
#include "models/model_provider.h"
#include "models/network/service_addresses.h"
#include "util/app_paths.h"

namespace zerlin {

namespace {
constexpr char kCrashLogUtilsCategory[] = "LOG_CAT_NETWORK";
constexpr char kDumpFolder[] = "win";

void ClearStoredDumpId() { ModelProvider::GetInstance()->SetSetting("crash_with_log", "cl_latest_crash_dump_id", QString()); }
}  // namespace

// The id "abc" gives "upload_abc.zip" next to the folder "upload_abc", not inside it, so
// compressing that folder can't take in the archive itself.
QString CrashLogUtils::ArchivePath(const QString& dump_id) {
    return QDir(AppPaths::DataFilePath(QLatin1String(kDumpFolder)))
        .filePath(QStringLiteral("upload_") + dump_id + QStringLiteral(".zip"));
}

void CrashLogUtils::UploadCrashLogWithProFile(const QString& dump_id, int crashed_work_id, bool with_work_file) {
    // Runs before the checks, so none of the early returns below leaves the id stored.
    ClearStoredDumpId();
    // The id names files in the dump folder; anything but a plain name would reach outside it.
    if (dump_id.isEmpty() || dump_id.contains(QLatin1Char('/')) || dump_id.contains(QLatin1Char('\\')) ||
        dump_id.startsWith(QLatin1Char('.'))) {
        ZL_LOG_WARNING(kCrashLogUtilsCategory) << "crash upload: unusable dump id";
        return;
    }
    const QDir dump_dir(AppPaths::DataFilePath(QLatin1String(kDumpFolder)));
    const QString upload_dir = dump_dir.filePath(QStringLiteral("upload_") + dump_id);
    // QFile::copy refuses to overwrite, and the compression takes in whatever the folder holds, so
    // files of an earlier run have to go first.
    if (QFileInfo::exists(upload_dir)) {
        QDir(upload_dir).removeRecursively();
    }
    AppPaths::MakePath(upload_dir);

    const QString dump_name = dump_id + QStringLiteral(".dmp");
    const QString dump_path = dump_dir.filePath(dump_name);
    if (!QFileInfo::exists(dump_path)) {
        ClearStoredDumpId();
        return;
    }
    QFile::copy(dump_path, QDir(upload_dir).filePath(dump_name));
    if (with_work_file) {
        const QString backup = UserWorkCenter::GetAutoBackupPath(crashed_work_id);
        // A missing backup doesn't stop the upload; the dump then goes alone.
        if (QFileInfo::exists(backup)) {
            QFile::copy(backup, QDir(upload_dir).filePath(QFileInfo(backup).fileName()));
        }
    }

    const QString archive = ArchivePath(dump_id);
    if (!JlCompress::compressDir(archive, upload_dir, true)) {
        // Removes whatever a failed compression may have left on disk.
        QFile::remove(archive);
        ZL_LOG_WARNING(kCrashLogUtilsCategory) << "crash upload: compression failed";
        return;
    }

    ModelProvider* bus = ModelProvider::GetInstance();
    // Each upload answers to an id of its own and listens only until its answer: the archive's
    // path is the same for every upload of a dump, and an earlier upload's handlers would
    // otherwise remove a later archive (and count its crash again).
    static int serial = 0;
    const QString id = archive + QStringLiteral("#%1").arg(++serial);
    // Context of the three connections below, so deleting it ends them together. It goes by
    // deleteLater because the request comes from inside one of its own handlers.
    auto* watch = new QObject(this);
    connect(bus, &ModelProvider::SnRepUploadProgressChangedByNet, watch,
            [id](qlonglong sent, qlonglong total, QString answer_id) {
                if (answer_id == id) {
                    ZL_LOG_DEBUG(kCrashLogUtilsCategory) << "上传进度======：" << sent << "/" << total;
                }
            });
    connect(bus, &ModelProvider::SnRepUploadFileFailByNet, watch, [watch, id, archive](QString error, QString answer_id) {
        if (answer_id == id) {
            ZL_LOG_WARNING(kCrashLogUtilsCategory) << "上传失败======：" << error;
            QFile::remove(archive);
            watch->deleteLater();
        }
    });
    connect(bus, &ModelProvider::SnRepUploadFileSuccessByNet, watch,
            [watch, id, archive, dump_id](QString reply, QString answer_id) {
                if (answer_id == id) {
                    ZL_LOG_DEBUG(kCrashLogUtilsCategory) << "上传完成：" << reply << "，" << archive;
                    QFile::remove(archive);
                    SensorCenter::GetInstance()->TrackCrashEvent(dump_id);
                    watch->deleteLater();
                }
            });
    // Comes after the connects, so that an answer given during the emit itself still finds its
    // handlers.
    emit bus->SnReqUploadFileByNet(ConfiguredRestServiceBase() + QLatin1String(kPathDiagUpload), archive,
                                   NetworkProvider::UPLOAD_DUMP, id);
}

}  // namespace zerlin
