#pragma once
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "works/project/save_failure.h"
#include "util/singleton.h"

class QTimer;

namespace zerlin {

class Document;
class UserWorkInfo;
class Work;

/// Owner of the user's works list, of the works open in memory and of which one is current; opens,
/// creates, saves, backs up and restores works.
///
/// Threads. The centre lives on the GUI thread and every operation but the current-work accessors
/// is for that thread. File work (parsing, writing, copying a backup) runs as jobs on the global
/// thread pool; a job touches nothing of the centre: it gets copies of what it needs and hands its
/// result back to the GUI thread with a queued call, where registration, re-keying, list changes
/// and the current id happen. Saves and backups snapshot the work on the GUI thread, where the
/// editors change it, and only write the snapshot on the pool. Rendering threads read the current
/// work, so the open-works map is guarded by a mutex and the current id is atomic.
class UserWorkCenter final : public QObject {
    Q_OBJECT
public:
    enum WorkOpenType : int {
        kOpenListedWork = 0,
        kOpenNewWork = 1,  // also every value not listed here
        kOpenTemplateWork = 2,
        kOpenProjectFile = 3,
        kOpenAutoBackup = 4,
    };
    Q_ENUM(WorkOpenType)

    /// What identifies a file's content on disk: another program's save replaces the file or
    /// changes its size or time.
    struct DiskState {
        bool exists = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modified_ns = 0;
        bool operator==(const DiskState&) const = default;
    };
    /// The file at `path` now (after links). Any thread.
    static DiskState DiskStateOf(const QString& path);

    explicit UserWorkCenter(QObject* parent = nullptr);
    /// Stops every backup timer and waits for the centre's jobs still running on the pool.
    ~UserWorkCenter() override;

    /// The process-wide centre. Handed out the first time, it announces its document: the singing
    /// queue hears it, the rendering provider renders its work and the module services follow it.
    /// A centre made otherwise (a test's) announces nothing.
    static UserWorkCenter* GetInstance();

    /// The default song: tempo, key and signature from the preferences (120, "-", 4/4), one singing
    /// track of the default singer with one pattern. No path, no id. Any thread.
    static std::shared_ptr<Work> CreateNewWork();
    /// A random id for a work without a works-list entry: the absolute value of `draw()` read as a
    /// signed 32-bit value, drawn again when that has no absolute value (INT_MIN).
    static int TemporaryIdFrom(const std::function<uint32_t()>& draw);
    static int NewTemporaryId();

    /// Opens on the pool; the outcome arrives as SnOpenWorkSuccessByWorkCenter or
    /// SnOpenWorkFailByWorkCenter. The piano roll lets go of its pattern only when another work
    /// becomes current, so a failed open leaves the editors as they were. Returns at once.
    void OpenWork(WorkOpenType type, int id, const QString& path);
    /// Writes the open work `id` to `path` on the pool. A plain save makes `path` the work's file and
    /// records it in the works list; a save-as only writes the copy. Returns at once.
    /// A plain save of the work's own file first looks whether another program (another editor)
    /// has written that file since this editor opened or last saved it; then it writes nothing
    /// and asks through SnSaveWork2FileChangedOnDiskByWorkCenter, unless `overwrite_changed`.
    void SaveWork2File(int id, const QString& path, bool save_as, bool overwrite_changed = false);

    /// The current work (the document's); empty before any work was opened. Any thread.
    std::shared_ptr<Work> GetCurrentWork() const;
    /// The one document: the current work, its lock, its edit history. GUI thread.
    Document* CurrentDocument() const { return document_; }
    /// Lock-free, so the crash handler may read it. Any thread.
    int GetCurrentWorkId() const;
    /// Makes `id` current; the previous current work is closed (SnRemoveWorkAutoBackupByWorkCenter).
    void SetCurrentWorkId(int id);
    /// Keeps `work` among the open works under `id` and makes it current, without signals.
    void SetCurrentWork(int id, std::shared_ptr<Work> work);

    QString GetWorkPath(int id) const;
    bool IsWorkPathEmpty(int id) const;
    std::shared_ptr<UserWorkInfo> GetWorkInfo(int id) const;
    bool HasWorkInfoWithPath(const QString& path) const;
    const QList<std::shared_ptr<UserWorkInfo>>& work_infos() const { return work_infos_; }

    static QString GetAutoBackupPath(int id);
    static bool HasAutoBackup(int id);
    /// Whether restoring the backup of `id` could bring back anything: it exists and, when the
    /// works list names a file for `id` that exists, it was written after that file. Decide only
    /// once the works list has arrived (work_infos_loaded).
    bool IsAutoBackupNewer(int id) const;
    /// Where a restore keeps the file it replaces: "name.before-restore.zrlp3" beside it, or
    /// "name.before-restore-2.zrlp3" and so on when that name is taken.
    static QString BeforeRestorePath(const QString& work_file);
    /// True once the works list has come from the database.
    bool work_infos_loaded() const { return work_infos_loaded_; }
    /// Milliseconds between two backups of an open work (16 s); applies to timers started afterwards.
    void set_backup_interval_ms(int ms) { backup_interval_ms_ = ms; }
    bool HasBackupTimer(int id) const;
    bool IsWorkOpen(int id) const;

    void LoadUserWorkInfos(bool reload);
    void UpdateWorkInfoPath(int id, const QString& path);
    void DeleteUserWorkInfos(const QList<int>& ids);

    /// For quitting: every load under way stops at its next step, and later ones fail at once,
    /// so the wait for the pool's jobs does not wait for a long open. Saves and backups still
    /// finish. Any thread.
    void CancelLoads();
    /// Called on the pool thread at each step of a load started afterwards, before the load asks
    /// whether to stop; for tests.
    void set_load_step_observer(std::function<void()> observer) { load_step_observer_ = std::move(observer); }

    /// Sets the counter of the (counter, time) record to 0. Any thread.
    void ResetRecordCounter();
    int64_t record_counter() const;

signals:
    void SnLoadUserWorkInfosSuccessByWorkCenter(QList<std::shared_ptr<UserWorkInfo>> infos);
    void SnAddNewWorkInfoByWorkCenter(int id, std::shared_ptr<UserWorkInfo> info);
    void SnWorkModifyTimeChanged();
    void SnOpenWorkSuccessByWorkCenter(int id, std::shared_ptr<Work> work, bool already_open = false);
    void SnOpenWorkFailByWorkCenter(QString path, QString reason);
    void SnSaveWork2FileSuccessByWorkCenter(bool save_as);
    void SnSaveWork2FileFailByWorkCenter(QString path, QString reason, bool save_as);
    /// A plain save found its file written by another program since this editor read or wrote
    /// it: nothing was written. Saving again with overwrite_changed replaces that file.
    void SnSaveWork2FileChangedOnDiskByWorkCenter(int id, QString path);
    void SnRemoveWorkAutoBackupByWorkCenter(int id, bool remove_work);

public slots:
    void SlCloseWorkById(int id, bool remove_work = true);
    void SlLoadUserWorkInfosSuccess(QList<std::shared_ptr<UserWorkInfo>> infos);
    void SlStartWorkAutoBackup(int id, std::shared_ptr<Work> work);
    void SlInsertWorkInfoFail(int temporary_id, std::shared_ptr<UserWorkInfo> info);
    void SlInsertWorkInfoSuccess(int new_id, int temporary_id, std::shared_ptr<UserWorkInfo> info);

private:
    // Runs `job` on the worker pool (WorkerPool()), then `done` with its result on the GUI thread (dropped when
    // the centre is gone by then; the destructor waits for running jobs).
    template <typename Job, typename Done>
    void RunJob(Job job, Done done);
    // What a load started now asks between its steps; made on the GUI thread.
    std::function<bool()> LoadCancelCheck() const;
    // Reports a failed open from a queued call, so a failure never arrives inside OpenWork.
    void FailOpenLater(const QString& path, const QString& reason);

    void OpenUserWork(int id, const QString& path);
    void OpenNewWork();
    void OpenTemplateWork(const QString& path);
    void OpenWorkByPath(const QString& path);
    void OpenUnlistedWork(const QString& path);
    void RestoreWork(int id);
    void AddOpenedWork(int id, const std::shared_ptr<Work>& work);
    void StartBackup(const std::shared_ptr<Work>& work);
    /// How one write of a work file ended.
    struct WriteOutcome {
        SaveFailure failure = SaveFailure::kNone;
        bool changed_on_disk = false;  // nothing written: another program had written the file
    };
    // Writes a copy of a work to `path` on the pool; `done` gets the outcome on the GUI thread.
    // Writes of one file run one at a time in the order asked: a write asked while another of the
    // same file runs waits, and a newer one replaces a waiting one, whose `done` then gets the
    // newer write's outcome. So the last content asked for is the one left on disk. With
    // `check_changed` nothing is written when the file is not as this editor last saw it.
    void WriteWorkFile(const QString& path, std::shared_ptr<Work> copy, bool check_changed,
                       std::function<void(const WriteOutcome&)> done);
    // Records how the file at `path` looked when this editor read or wrote it. Any thread.
    void RememberDiskState(const QString& path, const DiskState& state);
    // Whether another program wrote the file since RememberDiskState; false for a file this
    // editor never read or wrote. Any thread.
    bool ChangedOnDisk(const QString& path);

    // `opened`: the work read from `path` for an open by path, added once its entry exists.
    void InsertWorkInfo(int temporary_id, const QString& path, std::shared_ptr<Work> opened = nullptr);
    void UpdateWorkInfo(const std::shared_ptr<Work>& work, const std::shared_ptr<UserWorkInfo>& info);
    std::shared_ptr<UserWorkInfo> FindWorkInfoByPath(const QString& path) const;
    // The listed record behind a record the database answered with (that record when unknown).
    std::shared_ptr<UserWorkInfo> TakePendingInsert(const std::shared_ptr<UserWorkInfo>& sent);
    std::shared_ptr<Work> OpenWorkById(int id) const;
    // The id `work` is open under; -1 when it is not open.
    int OpenIdOf(const std::shared_ptr<Work>& work) const;
    // Moves an open work and its backup timer from one id to another.
    void RekeyWork(int from, int to, const std::shared_ptr<Work>& work);
    // Whether the document is announced as GetInstance says; announces it.
    bool Announced() const;
    void AnnounceDocument();
    // Hands the document the open work of the current id; returns the work it held before, to be
    // released after mutex_. Under mutex_.
    std::shared_ptr<Work> SyncDocumentWork();

    // Guards open_works_ (read by rendering threads); written on the GUI thread only.
    mutable std::mutex mutex_;
    QMap<int, std::shared_ptr<Work>> open_works_;
    std::atomic<int> current_work_id_{-1};
    // A child of the centre.
    Document* document_;
    // Set once the singing queue follows the document and the announcement went out.
    std::atomic<bool> announced_{false};
    std::atomic<int64_t> record_counter_{0};

    // GUI thread only.
    QList<std::shared_ptr<UserWorkInfo>> work_infos_;
    QMap<int, std::shared_ptr<QTimer>> backup_timers_;
    int backup_interval_ms_ = 16000;
    // Insert requests under way: the copy sent to the database, by address, to the listed record.
    QHash<const UserWorkInfo*, std::pair<std::shared_ptr<UserWorkInfo>, std::shared_ptr<UserWorkInfo>>>
        pending_inserts_;
    // Works read for an open by path, by the address of the record sent for their entry.
    QHash<const UserWorkInfo*, std::shared_ptr<Work>> opens_awaiting_entry_;
    bool work_infos_loaded_ = false;

    struct FileWrite {
        QString path;
        std::shared_ptr<Work> copy;
        bool check_changed = false;
        std::vector<std::function<void(const WriteOutcome&)>> done;
    };
    // By file: present while a write of it runs, holding the write waiting to follow, if any.
    std::mutex writes_mutex_;
    QHash<QString, std::optional<FileWrite>> file_writes_;
    // By file: how each work file looked when this editor last opened or wrote it. Under writes_mutex_.
    QHash<QString, DiskState> disk_states_;

    std::atomic<bool> loads_cancelled_{false};
    std::function<void()> load_step_observer_;  // GUI thread; each load gets a copy

    std::mutex jobs_mutex_;
    std::condition_variable jobs_done_;
    int jobs_running_ = 0;
};

/// Where the process-wide works centre announces its document, the first time it is handed out:
/// once in the editor, again whenever a test makes the centre anew. Process-wide hubs made on the
/// works centre's document follow it here. Emitted on the thread that first asked for the centre.
class DocumentAnnouncer final : public QObject {
    Q_OBJECT
public:
    explicit DocumentAnnouncer(QObject* parent = nullptr) : QObject(parent) {}

    static DocumentAnnouncer* GetInstance() { return Singleton<DocumentAnnouncer>::GetInstance(); }

signals:
    void Announced(zerlin::Document* document);
};

// The work the editor has open, or null: shorthand for the views and the audio bridge.
std::shared_ptr<Work> CurrentWork();
// The works centre's document: shorthand for the screens that edit.
Document* CurrentDocument();

}  // namespace zerlin
