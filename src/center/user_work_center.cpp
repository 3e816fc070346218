#include "center/user_work_center.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "center/app_config_center.h"
#include "center/diagnosis_center.h"
#include "center/sensor_center.h"
#include "common/log_line.h"
#include "document/document.h"
#include "document/model_notice.h"
#include "models/model_provider.h"
#include "models/rendering/rendering_environment.h"
#include "models/rendering/singing_queue.h"
#include "models/song_length.h"
#include "models/user_work_info.h"
#include "util/app_paths.h"
#include "util/worker_pool.h"
#include "works/bean/ai_singer.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/singer_list.h"
#include "works/bean/track_color_palette.h"
#include "works/bean/work.h"
#include "works/bean/work_clone.h"
#include "works/bean/work_limits.h"
#include "works/bean/work_write_lock.h"
#include "works/project/project_file_manager.h"

namespace zerlin {

namespace {

constexpr int kNewWorkDurationTicks = 115200;
constexpr int kNewWorkLoopEndTicks = 7680;
constexpr int kNewPatternTicks = 21120;
const char* const kDefaultSingerId = "f532206c-47de-4103-9017-cbb91b3f9366";

// What rendering uses of the centres, handed down through its own face so that rendering names
// no centre.
class WorksCentreRenderingEnvironment final : public RenderingEnvironment {
public:
    void ResetRecordCounter() override { UserWorkCenter::GetInstance()->ResetRecordCounter(); }
    void CountExportRendering() override { AppConfigCenter::GetInstance()->CountExportRendering(); }
    void RecordGrpcError(int grpc_code) override { DiagnosisCenter::GetInstance()->RecordGrpcError(grpc_code); }
    void TrackFinishRendering(int32_t result, const QString& reason, int64_t elapsed_ms) override {
        SensorCenter::GetInstance()->TrackFinishRendering(result, reason, elapsed_ms);
    }
};

// Installed while the library loads, before any provider can start; the centres themselves are
// still made on first use.
[[maybe_unused]] const bool kRenderingEnvironmentInstalled = [] {
    InstallRenderingEnvironment([]() -> RenderingEnvironment& {
        static WorksCentreRenderingEnvironment environment;
        return environment;
    });
    return true;
}();

// A refused file says what is wrong with it; "try again" only when nothing is known.
QString OpenFailText(const QString& path, const QString& reason = QString()) {
    return reason.isEmpty() ? QStringLiteral("打开工程失败，请重试：") + path
                            : QStringLiteral("打开工程失败，") + reason + QStringLiteral("：") + path;
}
QString RestoreFailText(const QString& path, const QString& reason = QString()) {
    return reason.isEmpty() ? QStringLiteral("恢复工程失败：") + path
                            : QStringLiteral("恢复工程失败，") + reason + QStringLiteral("：") + path;
}

QString SaveFailText(SaveFailure failure) {
    switch (failure) {
        case SaveFailure::kProtectedFile: return QStringLiteral("文件为只读，未覆盖，请另存为~");
        case SaveFailure::kReadOnlyFolder: return QStringLiteral("文件夹不可写入，请另存到其他位置~");
        case SaveFailure::kDiskFull: return QStringLiteral("磁盘空间不足，保存失败~");
        default: return QStringLiteral("保存失败，请重试~");
    }
}

// A file read for opening: the work, or null and what was wrong with the file; and the file as it
// was before it was read.
struct ParsedWork {
    std::shared_ptr<Work> work;
    QString reason;
    UserWorkCenter::DiskState read_from;
};

// The reader's error text goes to the log, unless the load was given up (code 8) because the
// application is quitting.
ParsedWork ParseWorkFile(const QString& path, std::function<bool()> cancelled) {
    // Taken before the read: a change made while the file is read is then seen by the next save.
    const UserWorkCenter::DiskState read_from = UserWorkCenter::DiskStateOf(path);
    ProjectFileManager manager;
    manager.set_cancel_check(std::move(cancelled));
    WorksParseError error(0);
    std::shared_ptr<Work> work = manager.OpenProject(path, &error);
    if (error.code() != 0) {
        const QString reason = ProjectFileManager::GetErrorReason(error);
        if (error.code() != WorksParseError::kUnknown) {
            ZL_LOG_WARNING("LOG_CAT_WORK") << "打开工程失败：" << manager.GetErrorText(error) << "，" << reason;
        }
        return {nullptr, reason, read_from};
    }
    return {work, QString(), read_from};
}

// Puts a copy of `source` at `target` in one rename, so a failed copy leaves `target` as it was.
bool ReplaceWithCopy(const QString& source, const QString& target) {
    const QString temporary = target + QStringLiteral(".restoring");
    if (QFileInfo::exists(temporary) && !QFile::remove(temporary)) {
        return false;
    }
    if (!QFile::copy(source, temporary)) {
        return false;
    }
    if (!AppPaths::ReplaceFile(temporary, target, true)) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

// Writes a copy of the work taken on the GUI thread, where the editors change it; writing the
// file from the copy is left to the pool, so the GUI thread pays only for the copy.
// The save refuses a work the loader would refuse: the work (or its last good backup) would be lost
// with such a file.
SaveFailure SaveCopy(const std::shared_ptr<Work>& copy, const QString& path) {
    SaveFailure failure = SaveFailure::kNone;
    ProjectFileManager::SaveProject(copy, path, &failure);
    return failure;
}

// One key per file however its path is written: the folder is resolved, and a link to the file
// stands for the file it points to (the save replaces that one).
QString FileKey(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty()) {
        return info.canonicalFilePath();
    }
    const QString folder = QDir(info.absolutePath()).canonicalPath();
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : folder + QLatin1Char('/') + info.fileName();
}

}  // namespace

UserWorkCenter::DiskState UserWorkCenter::DiskStateOf(const QString& path) {
    struct stat status {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return {};
    }
    return {true, static_cast<quint64>(status.st_dev), static_cast<quint64>(status.st_ino),
            static_cast<qint64>(status.st_size),
            static_cast<qint64>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

void UserWorkCenter::RememberDiskState(const QString& path, const DiskState& state) {
    const QString key = FileKey(path);
    std::lock_guard<std::mutex> lock(writes_mutex_);
    disk_states_.insert(key, state);
}

bool UserWorkCenter::ChangedOnDisk(const QString& path) {
    const QString key = FileKey(path);
    std::lock_guard<std::mutex> lock(writes_mutex_);
    const auto known = disk_states_.constFind(key);
    return known != disk_states_.constEnd() && *known != DiskStateOf(path);
}

UserWorkCenter::UserWorkCenter(QObject* parent) : QObject(parent), document_(new Document(this)) {
    qRegisterMetaType<WorkOpenType>("zerlin::UserWorkCenter::WorkOpenType");
    qRegisterMetaType<std::shared_ptr<Work>>();
    ModelProvider* bus = ModelProvider::GetInstance();
    connect(bus, &ModelProvider::SnRepGetUserWorksSuccessByDB, this, &UserWorkCenter::SlLoadUserWorkInfosSuccess);
    connect(bus, &ModelProvider::SnRepInsertWorkInfoFailByDb, this, &UserWorkCenter::SlInsertWorkInfoFail);
    connect(bus, &ModelProvider::SnRepInsertWorkInfoSuccessByDb, this, &UserWorkCenter::SlInsertWorkInfoSuccess);
    connect(this, &UserWorkCenter::SnOpenWorkSuccessByWorkCenter, this, &UserWorkCenter::SlStartWorkAutoBackup);
    connect(this, &UserWorkCenter::SnRemoveWorkAutoBackupByWorkCenter, this, &UserWorkCenter::SlCloseWorkById);
}

UserWorkCenter* UserWorkCenter::GetInstance() {
    UserWorkCenter* centre = Singleton<UserWorkCenter>::GetInstance();
    if (!centre->Announced()) {
        centre->AnnounceDocument();
    }
    return centre;
}

bool UserWorkCenter::Announced() const {
    // A bus made again (a test's) renders no document until it is told.
    return announced_.load(std::memory_order_acquire) && ModelProvider::GetInstance()->rendering_document() != nullptr;
}

void UserWorkCenter::AnnounceDocument() {
    static std::mutex announcing;
    std::lock_guard<std::mutex> lock(announcing);
    ModelProvider* bus = ModelProvider::GetInstance();
    if (!announced_.load(std::memory_order_acquire)) {
        SingingQueue::GetInstance()->Follow(document_);
        bus->SetRenderingDocument(document_);
        announced_.store(true, std::memory_order_release);
        emit DocumentAnnouncer::GetInstance()->Announced(document_);
    } else if (bus->rendering_document() == nullptr) {
        bus->SetRenderingDocument(document_);
    }
}

UserWorkCenter::~UserWorkCenter() {
    // Rendering and the analytics must not read a work through a document that is gone.
    if (announced_.load(std::memory_order_acquire) && Singleton<ModelProvider>::HasInstance()) {
        ModelProvider::GetInstance()->SetRenderingDocument(nullptr);
    }
    if (Singleton<SensorCenter>::HasInstance()) {
        SensorCenter::GetInstance()->ForgetDocument(document_);
    }
    for (const int id : backup_timers_.keys()) {
        SlCloseWorkById(id, false);
    }
    CancelLoads();
    std::unique_lock<std::mutex> lock(jobs_mutex_);
    jobs_done_.wait(lock, [this] { return jobs_running_ == 0; });
}

template <typename Job, typename Done>
void UserWorkCenter::RunJob(Job job, Done done) {
    {
        std::lock_guard<std::mutex> lock(jobs_mutex_);
        ++jobs_running_;
    }
    zerlin::WorkerPool()->start([this, job = std::move(job), done = std::move(done)]() mutable {
        auto result = job();
        QMetaObject::invokeMethod(
            this, [done, result]() mutable { done(std::move(result)); }, Qt::QueuedConnection);
        std::lock_guard<std::mutex> lock(jobs_mutex_);
        if (--jobs_running_ == 0) {
            jobs_done_.notify_all();
        }
    });
}

void UserWorkCenter::CancelLoads() { loads_cancelled_.store(true, std::memory_order_release); }

std::function<bool()> UserWorkCenter::LoadCancelCheck() const {
    return [this, observer = load_step_observer_] {
        if (observer) {
            observer();
        }
        return loads_cancelled_.load(std::memory_order_acquire);
    };
}

void UserWorkCenter::FailOpenLater(const QString& path, const QString& reason) {
    QMetaObject::invokeMethod(
        this, [this, path, reason] { emit SnOpenWorkFailByWorkCenter(path, reason); }, Qt::QueuedConnection);
}

// Creating and naming works ---------------------------------------------------------------------

std::shared_ptr<Work> UserWorkCenter::CreateNewWork() {
    ModelProvider* bus = ModelProvider::GetInstance();
    auto work = std::make_shared<Work>();
    work->AddTempo(0, static_cast<float>(bus->GetSettingDouble("preferences", "preferences_bpm", 120.0)));
    work->AddTone(0, bus->GetSettingString("preferences", "preferences_tone", QStringLiteral("-")));
    work->AddBeat(0, bus->GetSettingInt("preferences", "preferences_beat_x", 4),
                  bus->GetSettingInt("preferences", "preferences_beat_y", 4));
    work->set_duration(kNewWorkDurationTicks);
    work->master().set_volume(1.0f);
    work->set_loop_start(0);
    work->set_loop_end(kNewWorkLoopEndTicks);

    const QString singer_id = QString::fromLatin1(kDefaultSingerId);
    auto track = std::make_shared<SingTrack>(TrackColorPalette::GetInstance()->NextColor(-1), singer_id);
    if (const auto singer = SingerList::GetInstance()->FindSinger(singer_id)) {
        track->set_name(singer->name());
    }
    track->AddPattern(std::make_shared<SingPattern>(0, kNewPatternTicks));
    work->AddTrack(track);
    return work;
}

int UserWorkCenter::TemporaryIdFrom(const std::function<uint32_t()>& draw) {
    for (;;) {
        const auto value = static_cast<int32_t>(draw());
        if (value != INT_MIN) {
            return std::abs(value);
        }
    }
}

int UserWorkCenter::NewTemporaryId() {
    return TemporaryIdFrom([] { return static_cast<uint32_t>(QUuid::createUuid().data1); });
}

// Opening -------------------------------------------------------------------------------------

void UserWorkCenter::OpenWork(WorkOpenType type, int id, const QString& path) {
    ZL_LOG_DEBUG("LOG_CAT_WORK") << static_cast<int>(type) << "，" << id << "，" << path;
    switch (type) {
        case kOpenListedWork:
            OpenUserWork(id, path);
            break;
        case kOpenTemplateWork:
            OpenTemplateWork(path);
            break;
        case kOpenProjectFile:
            OpenWorkByPath(path);
            break;
        case kOpenAutoBackup:
            RestoreWork(id);
            break;
        default:
            OpenNewWork();
            break;
    }
}

void UserWorkCenter::OpenUserWork(int id, const QString& path) {
    if (const auto open = OpenWorkById(id)) {
        QMetaObject::invokeMethod(
            this,
            [this, id, open] {
                if (id != GetCurrentWorkId()) {
                    document_->Tell({ModelNotice::What::kWorkLeaving});
                }
                SetCurrentWorkId(id);
                emit SnOpenWorkSuccessByWorkCenter(id, open, true);
            },
            Qt::QueuedConnection);
        return;
    }
    const std::shared_ptr<UserWorkInfo> info = GetWorkInfo(id);
    if (!info) {
        FailOpenLater(path, OpenFailText(path));
        return;
    }
    const QString file = info->path;
    RunJob([file, cancelled = LoadCancelCheck()] { return ParseWorkFile(file, cancelled); },
           [this, id, info, file](ParsedWork parsed) {
               if (!parsed.work) {
                   emit SnOpenWorkFailByWorkCenter(file, OpenFailText(file, parsed.reason));
                   return;
               }
               RememberDiskState(file, parsed.read_from);
               AddOpenedWork(id, parsed.work);
               UpdateWorkInfo(parsed.work, info);
           });
}

void UserWorkCenter::OpenNewWork() {
    const int id = NewTemporaryId();
    RunJob([] { return CreateNewWork(); }, [this, id](std::shared_ptr<Work> work) { AddOpenedWork(id, work); });
}

void UserWorkCenter::OpenTemplateWork(const QString& path) {
    const int id = NewTemporaryId();
    RunJob(
        [path, cancelled = LoadCancelCheck()] {
            ParsedWork parsed = ParseWorkFile(path, cancelled);
            if (parsed.work) {
                parsed.work->set_project_file_path(QString());
            }
            return parsed;
        },
        [this, id, path](ParsedWork parsed) {
            if (!parsed.work) {
                emit SnOpenWorkFailByWorkCenter(path, parsed.reason.isEmpty()
                                                          ? QStringLiteral("打开模版工程失败，请重试：") + path
                                                          : QStringLiteral("打开模版工程失败，") + parsed.reason +
                                                                QStringLiteral("：") + path);
                return;
            }
            AddOpenedWork(id, parsed.work);
        });
}

// A legacy file opens as a new work with an id of its own, so the caller's id is not needed.
void UserWorkCenter::OpenWorkByPath(const QString& path) {
    RunJob([path] { return QFileInfo::exists(path); },
           [this, path](bool exists) {
               if (!exists) {
                   emit SnOpenWorkFailByWorkCenter(path, QStringLiteral("工程不存在：") + path);
                   return;
               }
               const auto info = FindWorkInfoByPath(path);
               if (info && info->id >= 0) {
                   OpenUserWork(info->id, info->path);
               } else if (path.endsWith(QStringLiteral(".zrlp"))) {
                   OpenTemplateWork(path);
               } else {
                   OpenUnlistedWork(path);
               }
           });
}

// Read before it is listed, so a file that does not open leaves no entry behind; it opens once
// the database has made its entry (SlInsertWorkInfoSuccess).
void UserWorkCenter::OpenUnlistedWork(const QString& path) {
    RunJob([path, cancelled = LoadCancelCheck()] { return ParseWorkFile(path, cancelled); },
           [this, path](ParsedWork parsed) {
               std::shared_ptr<Work> work = std::move(parsed.work);
               if (!work) {
                   emit SnOpenWorkFailByWorkCenter(path, OpenFailText(path, parsed.reason));
                   return;
               }
               RememberDiskState(path, parsed.read_from);
               if (const auto listed = FindWorkInfoByPath(path); listed && listed->id >= 0) {
                   OpenUserWork(listed->id, listed->path);  // listed while it was being read
                   return;
               }
               InsertWorkInfo(-1, path, std::move(work));
           });
}

void UserWorkCenter::RestoreWork(int id) {
    const QString backup = GetAutoBackupPath(id);
    const auto info = GetWorkInfo(id);
    const QString target = info ? info->path : QString();
    RunJob(
        [backup, target, cancelled = LoadCancelCheck()]() -> ParsedWork {
            if (!QFileInfo::exists(backup)) {
                return {};
            }
            // Parsed before the work file is touched: a backup that does not load replaces nothing.
            ParsedWork parsed = ParseWorkFile(backup, cancelled);
            std::shared_ptr<Work> work = parsed.work;
            if (!work) {
                return parsed;
            }
            if (target.isEmpty()) {
                return parsed;
            }
            // The file the backup replaces may hold saved edits the backup lacks: it is kept.
            const QString kept = QFileInfo::exists(target) ? BeforeRestorePath(target) : QString();
            if (!kept.isEmpty() && !QFile::copy(target, kept)) {
                ZL_LOG_WARNING("LOG_CAT_WORK") << "restore: cannot keep the replaced file " << target;
                return {};
            }
            if (!ReplaceWithCopy(backup, target)) {
                if (!kept.isEmpty()) {
                    QFile::remove(kept);  // the work file is still there as it was
                }
                return {};
            }
            parsed.read_from = DiskStateOf(target);
            return parsed;
        },
        [this, id, backup, target](ParsedWork parsed) {
            std::shared_ptr<Work> work = std::move(parsed.work);
            if (!work) {
                emit SnOpenWorkFailByWorkCenter(backup, RestoreFailText(backup, parsed.reason));
                return;
            }
            work->set_project_file_path(target);
            if (!target.isEmpty()) {
                RememberDiskState(target, parsed.read_from);
            }
            AddOpenedWork(id, work);
        });
}

void UserWorkCenter::AddOpenedWork(int id, const std::shared_ptr<Work>& work) {
    // The piano roll lets go of the old work's pattern only now that another work replaces it.
    document_->Tell({ModelNotice::What::kWorkLeaving});
    work->set_work_id(id);
    std::shared_ptr<Work> replaced;  // released after the lock, in case it is the last reference
    std::shared_ptr<Work> left;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        replaced = open_works_.value(id);
        open_works_[id] = work;
        left = SyncDocumentWork();
    }
    SetCurrentWorkId(id);
    emit SnOpenWorkSuccessByWorkCenter(id, work, false);
}

// Current work --------------------------------------------------------------------------------

std::shared_ptr<Work> UserWorkCenter::GetCurrentWork() const { return document_->work(); }

std::shared_ptr<Work> CurrentWork() { return CurrentDocument()->work(); }

Document* CurrentDocument() { return UserWorkCenter::GetInstance()->CurrentDocument(); }

std::shared_ptr<Work> UserWorkCenter::SyncDocumentWork() {
    return document_->SetWork(open_works_.value(current_work_id_.load(std::memory_order_acquire)));
}

int UserWorkCenter::GetCurrentWorkId() const { return current_work_id_.load(std::memory_order_acquire); }

void UserWorkCenter::SetCurrentWorkId(int id) {
    const int current = current_work_id_.load(std::memory_order_acquire);
    if (id == current) {
        return;
    }
    if (current != -1) {
        emit SnRemoveWorkAutoBackupByWorkCenter(current, true);
    }
    std::shared_ptr<Work> left;  // released after the lock
    std::lock_guard<std::mutex> lock(mutex_);
    current_work_id_.store(id, std::memory_order_release);
    left = SyncDocumentWork();
}

void UserWorkCenter::SetCurrentWork(int id, std::shared_ptr<Work> work) {
    std::shared_ptr<Work> replaced;
    std::shared_ptr<Work> left;
    std::lock_guard<std::mutex> lock(mutex_);
    replaced = open_works_.value(id);
    open_works_[id] = std::move(work);
    current_work_id_.store(id, std::memory_order_release);
    left = SyncDocumentWork();
}

std::shared_ptr<Work> UserWorkCenter::OpenWorkById(int id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_works_.value(id);
}

bool UserWorkCenter::IsWorkOpen(int id) const { return OpenWorkById(id) != nullptr; }

int UserWorkCenter::OpenIdOf(const std::shared_ptr<Work>& work) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = open_works_.cbegin(); it != open_works_.cend(); ++it) {
        if (it.value() == work) {
            return it.key();
        }
    }
    return -1;
}

QString UserWorkCenter::GetWorkPath(int id) const {
    const auto work = OpenWorkById(id);
    return work ? work->project_file_path() : QString();
}

bool UserWorkCenter::IsWorkPathEmpty(int id) const {
    const auto work = OpenWorkById(id);
    return work && work->project_file_path().isEmpty();
}

void UserWorkCenter::RekeyWork(int from, int to, const std::shared_ptr<Work>& work) {
    {
        WorkWriteLock model_lock(*work);
        work->set_work_id(to);
    }
    std::shared_ptr<Work> left;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_works_.remove(from);
        open_works_[to] = work;
        if (current_work_id_.load(std::memory_order_acquire) == from) {
            current_work_id_.store(to, std::memory_order_release);
        }
        left = SyncDocumentWork();
    }
    if (from != to) {
        if (auto timer = backup_timers_.take(from)) {
            backup_timers_.insert(to, timer);
        }
    }
}

// Saving --------------------------------------------------------------------------------------

void UserWorkCenter::SaveWork2File(int id, const QString& path, bool save_as, bool overwrite_changed) {
    std::shared_ptr<Work> work = OpenWorkById(id);
    if (!work || path.isEmpty()) {
        QMetaObject::invokeMethod(
            this,
            [this, path, save_as] {
                emit SnSaveWork2FileFailByWorkCenter(path, QStringLiteral("工程不存在或保存路径为空~"), save_as);
            },
            Qt::QueuedConnection);
        return;
    }
    // Said before anything is written: a file the loader refuses would lose the whole work.
    if (const WorkLimit broken = FindBrokenLimit(*work); broken != WorkLimit::kNone) {
        const QString reason = WorkLimitText(broken) + QStringLiteral("，无法保存");
        QMetaObject::invokeMethod(
            this, [this, path, save_as, reason] { emit SnSaveWork2FileFailByWorkCenter(path, reason, save_as); },
            Qt::QueuedConnection);
        return;
    }
    // A work without an entry gets one, also when an earlier insert failed after its file was written.
    bool first_save = work->project_file_path().isEmpty() || !GetWorkInfo(work->work_id());
    // A save-as only writes a copy: the open work keeps its own entry, and the listed one its id.
    const auto listed = save_as ? nullptr : FindWorkInfoByPath(path);
    if (listed && listed->id >= 0) {
        // Saving over a listed work's file makes this work that entry; its backup moves along.
        RekeyWork(work->work_id(), listed->id, work);
        first_save = false;
    }
    // Two editors saving one file: the later one asks before it replaces what the other wrote.
    const bool check_changed = !save_as && !overwrite_changed && !work->project_file_path().isEmpty() &&
                               FileKey(work->project_file_path()) == FileKey(path);
    WriteWorkFile(path, CloneWork(work), check_changed,
                  [this, work, path, save_as, first_save, id](const WriteOutcome& outcome) {
        if (outcome.changed_on_disk) {
            // Under the id it is open with now (a first save may have given it its row's).
            emit SnSaveWork2FileChangedOnDiskByWorkCenter(OpenIdOf(work), path);
            return;
        }
        const SaveFailure failure = outcome.failure;
        if (failure != SaveFailure::kNone) {
            emit SnSaveWork2FileFailByWorkCenter(path, SaveFailText(failure), save_as);
            return;
        }
        if (!save_as) {
            {
                WorkWriteLock model_lock(*work);
                work->set_project_file_path(path);
            }
            if (first_save) {
                InsertWorkInfo(id, path);
            } else if (const auto info = GetWorkInfo(work->work_id())) {
                UpdateWorkInfo(work, info);
            }
        }
        emit SnSaveWork2FileSuccessByWorkCenter(save_as);
    });
}

void UserWorkCenter::WriteWorkFile(const QString& path, std::shared_ptr<Work> copy, bool check_changed,
                                   std::function<void(const WriteOutcome&)> done) {
    const QString key = FileKey(path);
    FileWrite write{path, std::move(copy), check_changed, {std::move(done)}};
    {
        std::lock_guard<std::mutex> lock(writes_mutex_);
        const auto running = file_writes_.find(key);
        if (running != file_writes_.end()) {
            if (running->has_value()) {
                // The waiting write is dropped unwritten; its caller hears how the newer one went.
                std::vector<std::function<void(const WriteOutcome&)>>& dropped = (*running)->done;
                write.done.insert(write.done.begin(), dropped.begin(), dropped.end());
            }
            *running = std::move(write);
            return;
        }
        file_writes_.insert(key, std::nullopt);
    }
    {
        std::lock_guard<std::mutex> lock(jobs_mutex_);
        ++jobs_running_;
    }
    // The job goes on with the write that waited for it, if any, so the file is never written
    // twice at once and the newest content is written last.
    zerlin::WorkerPool()->start([this, key, write = std::move(write)]() mutable {
        for (;;) {
            WriteOutcome outcome;
            // Looked at right before the write: an earlier write of this job was this editor's own.
            if (write.check_changed && ChangedOnDisk(write.path)) {
                outcome.changed_on_disk = true;
            } else {
                outcome.failure = SaveCopy(write.copy, write.path);
                if (outcome.failure == SaveFailure::kNone) {
                    RememberDiskState(write.path, DiskStateOf(write.path));
                }
            }
            write.copy.reset();
            QMetaObject::invokeMethod(
                this,
                [done = std::move(write.done), outcome] {
                    for (const auto& report : done) {
                        report(outcome);
                    }
                },
                Qt::QueuedConnection);
            std::lock_guard<std::mutex> lock(writes_mutex_);
            const auto next = file_writes_.find(key);
            if (!next->has_value()) {
                file_writes_.erase(next);
                break;
            }
            write = std::move(**next);
            next->reset();
        }
        std::lock_guard<std::mutex> lock(jobs_mutex_);
        if (--jobs_running_ == 0) {
            jobs_done_.notify_all();
        }
    });
}

// Auto-backup ---------------------------------------------------------------------------------

QString UserWorkCenter::GetAutoBackupPath(int id) {
    return QDir(AppPaths::AutoBackupDir()).filePath(QString::number(id) + QStringLiteral(".zrlp3"));
}

bool UserWorkCenter::HasAutoBackup(int id) { return QFileInfo::exists(GetAutoBackupPath(id)); }

bool UserWorkCenter::IsAutoBackupNewer(int id) const {
    const QFileInfo backup(GetAutoBackupPath(id));
    if (!backup.exists()) {
        return false;
    }
    const auto info = GetWorkInfo(id);
    const QFileInfo saved(info ? info->path : QString());
    if (!info || info->path.isEmpty() || !saved.exists()) {
        return true;  // the backup is all there is
    }
    return backup.lastModified() > saved.lastModified();
}

QString UserWorkCenter::BeforeRestorePath(const QString& work_file) {
    const QFileInfo file(work_file);
    const QString suffix = file.suffix().isEmpty() ? QString() : QLatin1Char('.') + file.suffix();
    const QDir folder = file.absoluteDir();
    QString name = file.completeBaseName() + QStringLiteral(".before-restore") + suffix;
    for (int n = 2; QFileInfo::exists(folder.filePath(name)); ++n) {
        name = file.completeBaseName() + QStringLiteral(".before-restore-") + QString::number(n) + suffix;
    }
    return folder.filePath(name);
}

bool UserWorkCenter::HasBackupTimer(int id) const { return backup_timers_.contains(id); }

void UserWorkCenter::SlStartWorkAutoBackup(int id, std::shared_ptr<Work> work) {
    auto timer = std::make_shared<QTimer>();
    timer->setInterval(backup_interval_ms_);
    connect(timer.get(), &QTimer::timeout, this, [this, work] { StartBackup(work); });
    backup_timers_.insert(id, timer);  // a timer already there is released, which stops it
    timer->start();
}

void UserWorkCenter::StartBackup(const std::shared_ptr<Work>& work) {
    const std::shared_ptr<Work> open = OpenWorkById(work->work_id());
    if (!open) {
        return;
    }
    const QString path = GetAutoBackupPath(open->work_id());
    // A failed write is silent: the next tick tries again.
    WriteWorkFile(path, CloneWork(open), false, [](const WriteOutcome&) {});
}

void UserWorkCenter::SlCloseWorkById(int id, bool remove_work) {
    if (const auto timer = backup_timers_.take(id)) {
        timer->stop();
    }
    if (remove_work) {
        std::shared_ptr<Work> removed;
        std::shared_ptr<Work> left;
        std::lock_guard<std::mutex> lock(mutex_);
        removed = open_works_.take(id);
        left = SyncDocumentWork();
    }
}

// Works list ----------------------------------------------------------------------------------

std::shared_ptr<UserWorkInfo> UserWorkCenter::GetWorkInfo(int id) const {
    const auto it = std::find_if(work_infos_.cbegin(), work_infos_.cend(),
                                 [id](const std::shared_ptr<UserWorkInfo>& info) { return info->id == id; });
    return it == work_infos_.cend() ? nullptr : *it;
}

std::shared_ptr<UserWorkInfo> UserWorkCenter::FindWorkInfoByPath(const QString& path) const {
    const auto it =
        std::find_if(work_infos_.cbegin(), work_infos_.cend(),
                     [&path](const std::shared_ptr<UserWorkInfo>& info) { return info->path == path; });
    return it == work_infos_.cend() ? nullptr : *it;
}

bool UserWorkCenter::HasWorkInfoWithPath(const QString& path) const { return FindWorkInfoByPath(path) != nullptr; }

void UserWorkCenter::LoadUserWorkInfos(bool reload) {
    if (reload && work_infos_.isEmpty()) {
        emit ModelProvider::GetInstance()->SnReqGetUserWorkInfoListByDB();
        return;
    }
    emit SnLoadUserWorkInfosSuccessByWorkCenter(work_infos_);
}

void UserWorkCenter::SlLoadUserWorkInfosSuccess(QList<std::shared_ptr<UserWorkInfo>> infos) {
    infos.removeAll(nullptr);
    work_infos_ = infos;
    work_infos_loaded_ = true;
    emit SnLoadUserWorkInfosSuccessByWorkCenter(work_infos_);
}

void UserWorkCenter::UpdateWorkInfoPath(int id, const QString& path) {
    const auto info = GetWorkInfo(id);
    if (!info) {
        return;
    }
    info->path = path;
    emit ModelProvider::GetInstance()->SnReqUpdateUserWorkInfoPathByDB(id, path);
}

void UserWorkCenter::DeleteUserWorkInfos(const QList<int>& ids) {
    for (const int id : ids) {
        if (const auto info = GetWorkInfo(id)) {
            work_infos_.removeOne(info);
        }
    }
    emit ModelProvider::GetInstance()->SnReqDeleteUserWorkInfoListByDB(ids);
}

void UserWorkCenter::InsertWorkInfo(int temporary_id, const QString& path, std::shared_ptr<Work> opened) {
    // An entry whose insert failed earlier is tried again rather than listed twice.
    std::shared_ptr<UserWorkInfo> info = FindWorkInfoByPath(path);
    if (!info || info->id >= 0) {
        info = std::make_shared<UserWorkInfo>();
        work_infos_.append(info);
    }
    info->id = -1;
    info->path = path;
    info->duration = 0;
    info->singers.clear();
    info->modify_time = QDateTime::currentDateTime();
    // The database thread writes the id into the record it gets: give it a copy of its own.
    auto sent = std::make_shared<UserWorkInfo>(*info);
    pending_inserts_.insert(sent.get(), {sent, info});
    if (opened) {
        opens_awaiting_entry_.insert(sent.get(), std::move(opened));
    }
    emit ModelProvider::GetInstance()->SnReqInsertWorkInfoByDB(temporary_id, sent);
}

std::shared_ptr<UserWorkInfo> UserWorkCenter::TakePendingInsert(const std::shared_ptr<UserWorkInfo>& sent) {
    const auto pending = pending_inserts_.take(sent.get());
    return pending.second ? pending.second : sent;
}

void UserWorkCenter::SlInsertWorkInfoSuccess(int new_id, int temporary_id, std::shared_ptr<UserWorkInfo> info) {
    if (!info) {
        return;
    }
    const std::shared_ptr<Work> opened = opens_awaiting_entry_.take(info.get());
    const std::shared_ptr<UserWorkInfo> record = TakePendingInsert(info);
    record->id = new_id;
    if (temporary_id == -1 || temporary_id == new_id) {
        const auto open = [this, new_id, record](const std::shared_ptr<Work>& work) {
            UpdateWorkInfo(work, record);
            AddOpenedWork(new_id, work);
            emit SnAddNewWorkInfoByWorkCenter(new_id, record);
        };
        if (opened) {
            open(opened);
            return;
        }
        const QString file = record->path;
        RunJob([file, cancelled = LoadCancelCheck()] { return ParseWorkFile(file, cancelled); },
               [this, new_id, file, open](ParsedWork parsed) {
                   if (!parsed.work) {
                       // An entry for a file that does not open would be listed at every start.
                       DeleteUserWorkInfos({new_id});
                       emit SnOpenWorkFailByWorkCenter(file, OpenFailText(file, parsed.reason));
                       return;
                   }
                   open(parsed.work);
               });
        return;
    }
    // First save: the open work moves to its row id and stays open in the editor, no open signal.
    const std::shared_ptr<Work> work = OpenWorkById(temporary_id);
    if (!work) {
        emit SnOpenWorkFailByWorkCenter(record->path, OpenFailText(record->path));
        return;
    }
    RekeyWork(temporary_id, new_id, work);
    UpdateWorkInfo(work, record);
}

void UserWorkCenter::SlInsertWorkInfoFail(int /*temporary_id*/, std::shared_ptr<UserWorkInfo> info) {
    if (info) {
        // An open that got no entry leaves none; a saved work keeps its unlisted entry for a retry.
        const bool was_open = opens_awaiting_entry_.remove(info.get());
        const std::shared_ptr<UserWorkInfo> record = TakePendingInsert(info);
        if (was_open && record->id < 0) {
            work_infos_.removeOne(record);
        }
    }
    emit SnOpenWorkFailByWorkCenter(QString(), QStringLiteral("保存工程失败"));
}

void UserWorkCenter::UpdateWorkInfo(const std::shared_ptr<Work>& work, const std::shared_ptr<UserWorkInfo>& info) {
    // What the whole-song export would last, not the work's nominal length.
    info->duration = static_cast<int>(std::lround(WholeSongRange(*work).Length()));
    QStringList singers;
    for (const auto& track : work->GetSingTracks()) {
        const auto sing = std::dynamic_pointer_cast<SingTrack>(track);
        const auto singer = sing ? SingerList::GetInstance()->FindSinger(sing->singer_id()) : nullptr;
        if (singer && !singers.contains(singer->name())) {
            singers.append(singer->name());
        }
    }
    info->singers = singers;
    info->modify_time = QDateTime::currentDateTime();
    std::stable_sort(work_infos_.begin(), work_infos_.end(),
                     [](const std::shared_ptr<UserWorkInfo>& a, const std::shared_ptr<UserWorkInfo>& b) {
                         return a->modify_time > b->modify_time;
                     });
    // A copy: the list's record keeps changing here while the database thread reads what it got.
    emit ModelProvider::GetInstance()->SnReqUpdateUserWorkInfoByDB(std::make_shared<UserWorkInfo>(*info));
    emit SnWorkModifyTimeChanged();
}

// Spare record --------------------------------------------------------------------------------

void UserWorkCenter::ResetRecordCounter() { record_counter_.store(0, std::memory_order_relaxed); }

int64_t UserWorkCenter::record_counter() const { return record_counter_.load(std::memory_order_relaxed); }

}  // namespace zerlin
