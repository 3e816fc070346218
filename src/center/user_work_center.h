#pragma once
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "util/singleton.h"

namespace zerlin {

class Work;

/// Owner of the works open in memory and of which one is current. Process-wide; lives on the GUI
/// thread, while the rendering threads read the current work, so the work pointer is handed out as
/// a copy taken under the centre's mutex (a work swapped out stays alive while a reader uses it).
class UserWorkCenter final : public QObject {
    Q_OBJECT
public:
    explicit UserWorkCenter(QObject* parent = nullptr) : QObject(parent) {}

    static UserWorkCenter* GetInstance() { return Singleton<UserWorkCenter>::GetInstance(); }

    enum WorkOpenType { kOpenListedWork = 0, kOpenNewWork = 1, kOpenTemplateWork = 2, kOpenProjectFile = 3 };
    /// Opens a work on the global thread pool and makes it current: a new empty work (id -1,
    /// empty path) or a project file by path; answers with SnOpenWorkSuccessByWorkCenter or
    /// SnOpenWorkFailByWorkCenter. Other types are not handled yet and answer with a failure.
    void OpenWork(int open_type, int id, const QString& path);

    /// The current work; empty before any work was opened. Any thread.
    std::shared_ptr<Work> GetCurrentWork() const;
    /// Lock-free, so the crash handler may read it.
    int GetCurrentWorkId() const;
    /// Keeps `work` among the open works under `id` and makes it current: the last step of an open.
    void SetCurrentWork(int id, std::shared_ptr<Work> work);
    /// Sets the counter of the (counter, time) record to 0. Any thread.
    void ResetRecordCounter();
    int64_t record_counter() const;

signals:
    void SnOpenWorkSuccessByWorkCenter(int id, std::shared_ptr<Work> work, bool already_open);
    void SnOpenWorkFailByWorkCenter(QString path, QString reason);

private:
    mutable std::mutex mutex_;
    QMap<int, std::shared_ptr<Work>> open_works_;
    std::atomic<int> current_work_id_{-1};  // written under mutex_
    int64_t record_counter_ = 0;
    QDateTime record_time_;
};

}  // namespace zerlin
