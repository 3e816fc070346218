#pragma once
#include <QDateTime>
#include <QMap>
#include <QObject>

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

    /// The current work; empty before any work was opened. Any thread.
    std::shared_ptr<Work> GetCurrentWork() const;
    int GetCurrentWorkId() const;
    /// Keeps `work` among the open works under `id` and makes it current: the last step of an open.
    void SetCurrentWork(int id, std::shared_ptr<Work> work);
    /// Sets the counter of the (counter, time) record to 0. Any thread.
    void ResetRecordCounter();
    int64_t record_counter() const;

private:
    mutable std::mutex mutex_;
    QMap<int, std::shared_ptr<Work>> open_works_;
    int current_work_id_ = -1;
    int64_t record_counter_ = 0;
    QDateTime record_time_;
};

}  // namespace zerlin
