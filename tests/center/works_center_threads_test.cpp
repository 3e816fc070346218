// The works centre's hand-over between the GUI thread, its pool jobs and the rendering threads
// that read the current work (run under ThreadSanitizer).
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "center/user_work_center.h"
#include "fakes/fake_works_database.h"
#include "models/models_test_env.h"
#include "works/bean/work.h"

namespace zerlin {
namespace {

// Twelve new works are opened and saved in turn on the test's own thread while a second thread
// keeps reading whichever work is current. Each round waits for the open signal, edits the work
// under its exclusive lock, saves it and waits until the current id becomes the expected row id.
// The reader takes the same mutex in shared mode, so edits and reads exclude each other.
TEST(WorksCenterThreads, OpensSavesAndBackupsWhileOtherThreadsReadTheCurrentWork) {
    testing::ScopedDataRoot root;
    QTemporaryDir dir;
    testing::FakeWorksDatabase db;
    QList<int> row_ids;
    for (int i = 0; i < 12; ++i) {
        row_ids.append(1000 + i);
    }
    // Round i waits for id 1000 + i, so the rows must be handed out in this order, 1000 to 1011.
    db.set_row_ids(row_ids);
    UserWorkCenter center;
    center.set_backup_interval_ms(1);

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            // The shared pointer keeps this work alive during the read even if the centre moves on
            // to the next one.
            if (const auto work = center.GetCurrentWork()) {
                std::shared_lock<std::shared_mutex> lock(work->model_mutex());
                reads += work->GetTrackCount() + static_cast<int>(work->project_file_path().size() > 0) +
                         (work->work_id() >= 0 ? 1 : 0);
            }
            center.GetCurrentWorkId();
        }
    });

    QSignalSpy opened(&center, &UserWorkCenter::SnOpenWorkSuccessByWorkCenter);
    QSignalSpy saved(&center, &UserWorkCenter::SnSaveWork2FileSuccessByWorkCenter);
    for (int i = 0; i < 12; ++i) {
        center.OpenWork(UserWorkCenter::kOpenNewWork, -1, QString());
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == i + 1; }, 10000));
        // Taken before the save, because saving replaces the current id with the row id.
        const int id = center.GetCurrentWorkId();
        const auto work = center.GetCurrentWork();
        // The editors change the work on the GUI thread while its backups are written.
        for (int edit = 0; edit < 5; ++edit) {
            {
                std::unique_lock<std::shared_mutex> lock(work->model_mutex());
                work->AddMark(480 * edit, QStringLiteral("m%1").arg(edit));
            }
            // Spins the event loop with the lock released, for longer than the 1 ms backup
            // interval, so timers can fire between edits.
            QTest::qWait(2);
        }
        center.SaveWork2File(id, dir.filePath(QStringLiteral("w%1.zrlp3").arg(i)), false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return center.GetCurrentWorkId() == 1000 + i; }, 10000));
    }
    stop.store(true);
    reader.join();
    EXPECT_EQ(saved.size(), 12);
    EXPECT_EQ(center.work_infos().size(), 12);
    EXPECT_GT(reads.load(), 0);
    // Timing decides whether the last work's backup is already written or its timer still waits,
    // so either one passes.
    EXPECT_TRUE(UserWorkCenter::HasAutoBackup(1011) || center.HasBackupTimer(1011));
}

}  // namespace
}  // namespace zerlin
