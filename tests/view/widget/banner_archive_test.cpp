// Banner archives come from the same server as their digests, so the digest protects nothing
// against that server: a 4.2 MB archive unpacked to 4 GiB in 21.6 s and one of 200,000 entries
// took 40.7 s, all on the GUI thread.
#include <gtest/gtest.h>

#include "banner_archives.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "models/model_provider.h"
#include "models/models_test_env.h"
#include "util/app_paths.h"
#include "util/worker_pool.h"
#include "view/widget/app_banner_widget.h"

namespace {

using zerlin::AppBannerWidget;
using zerlin::testing::Crc32;
using zerlin::testing::HostileBannerArchives;
using zerlin::testing::PlaceBannerArchives;
using zerlin::testing::Zip;

class BannerArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        zerlin::ModelProvider::GetInstance()->InitLocalProvider();
        banner_.setFixedSize(180, 304);
        banner_.Init();
        dir_ = zerlin::AppPaths::BannerProjectDir();
        QDir().mkpath(dir_);
    }
    void TearDown() override {
        emit zerlin::ModelProvider::GetInstance()->SnRelease();
        zerlin::ModelProvider::GetInstance()->WaitForProviderThreads();
    }

    // Bytes of everything in the banner folder but the archives themselves.
    qint64 UnpackedBytes() const {
        qint64 total = 0;
        QDirIterator it(dir_, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.endsWith(QLatin1String(".zip"))) {
                total += QFileInfo(path).size();
            }
        }
        return total;
    }

    zerlin::testing::ScopedDataRoot root_;
    AppBannerWidget banner_;
    QString dir_;
};

// Holds every thread of a pool until it goes out of scope, so a job started meanwhile waits.
class PoolHold {
public:
    explicit PoolHold(QThreadPool* pool) : count_(pool->maxThreadCount()) {
        for (int i = 0; i < count_; ++i) {
            pool->start([this] {
                started_.release();
                free_.acquire();
            });
        }
        started_.acquire(count_);
    }
    ~PoolHold() { free_.release(count_); }

private:
    const int count_;
    QSemaphore started_;
    QSemaphore free_;
};

// Hashing and unpacking run on the worker pool: with all of its threads held, a downloaded
// archive is not dealt with on the GUI thread meanwhile. How long each refusal takes and the GUI
// thread's longest stall are measured by bench/banner_archive_bench.
TEST_F(BannerArchiveTest, BombsAndCrowdsAreRefusedOnThePoolNotTheGuiThread) {
    const QList<zerlin::AppEventInfo> events = PlaceBannerArchives(dir_, HostileBannerArchives());
    ASSERT_EQ(events.size(), 3);
    banner_.setAppEvents(events);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    QSignalSpy handled(&banner_, &AppBannerWidget::SnArchiveHandled);
    for (const auto& event : events) {
        const QString name = event.zrlp_name();
        const qsizetype before = handled.size();
        {
            PoolHold hold(zerlin::WorkerPool());
            banner_.downSuccess({}, {}, zerlin::NetworkProvider::DOWNLOAD_BANNER_PACKAGE, name);
            QCoreApplication::processEvents();
            EXPECT_EQ(handled.size(), before) << qPrintable(name) << " was dealt with on the GUI thread";
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return handled.size() > before; }, 60000)) << qPrintable(name);
        EXPECT_FALSE(handled.last().at(1).toBool()) << qPrintable(name);
    }
    EXPECT_LE(UnpackedBytes(), AppBannerWidget::kMaxBannerBytes);
    EXPECT_FALSE(QFile::exists(dir_ + QStringLiteral("/bomb/zeros.zrlp3")));
    EXPECT_FALSE(QFile::exists(dir_ + QStringLiteral("/liar/small.zrlp3"))) << "what was copied is taken back";
    EXPECT_FALSE(QFileInfo::exists(dir_ + QStringLiteral("/crowd"))) << "a refused archive makes no folder";
}

// A folder of the banner project that is a link already lying there (left by an older archive
// or put there by anyone) was created into with mkpath before the check.
TEST_F(BannerArchiveTest, FoldersAreMadeOneLevelAtATimeNeverThroughALink) {
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    ASSERT_TRUE(QDir().mkpath(dir_ + QStringLiteral("/proj")));
    ASSERT_TRUE(QFile::link(outside.path(), dir_ + QStringLiteral("/proj/assets")));
    const QString path = dir_ + QStringLiteral("/proj.zip");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const quint32 crc = Crc32("x");
    file.write(Zip({{"proj/assets/deep/er/x.zrlp3", "x", 0, 1, crc}, {"proj/song.zrlp3", "x", 0, 1, crc}}));
    file.close();

    EXPECT_FALSE(AppBannerWidget::UnpackInside(path, dir_));
    EXPECT_TRUE(QDir(outside.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        << "nothing made through the link";
    EXPECT_TRUE(QFile::exists(dir_ + QStringLiteral("/proj/song.zrlp3"))) << "the other entries still unpack";
}

}  // namespace
