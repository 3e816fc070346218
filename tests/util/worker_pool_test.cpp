// Our background jobs must leave Qt's own pool free: the raster engine splits a large fill
// across it and waits on the GUI thread, so jobs of ours there would stall repaints.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSemaphore>

#include <atomic>

#include "util/worker_pool.h"

namespace {

TEST(WorkerPoolTest, ALargeFillOnTheGuiThreadDoesNotWaitForOurBusyJobs) {
    // As many jobs as Qt's pool has threads, each held until the fill is done (or 20 s pass).
    const int jobs = QThreadPool::globalInstance()->maxThreadCount();
    QSemaphore started;
    QSemaphore release;
    std::atomic<int> timed_out{0};
    for (int i = 0; i < jobs; ++i) {
        zerlin::WorkerPool()->start([&] {
            started.release();
            if (!release.tryAcquire(1, 20000)) {
                timed_out.fetch_add(1);
            }
        });
    }
    ASSERT_TRUE(started.tryAcquire(jobs, 20000)) << "our pool did not run the jobs side by side";

    // Tall enough that the raster engine hands it to the pool in segments.
    QImage image(400, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(QRectF(0.5, 0.5, 399.0, 599.0), QColor(10, 200, 30, 128));
    }
    release.release(jobs);
    ASSERT_TRUE(zerlin::WaitForPools(30000));
    EXPECT_EQ(timed_out.load(), 0) << "the fill waited until our jobs gave up";
    EXPECT_NEAR(image.pixelColor(200, 300).green(), 200, 2);
    EXPECT_NEAR(image.pixelColor(200, 300).alpha(), 128, 1);
}

}  // namespace
