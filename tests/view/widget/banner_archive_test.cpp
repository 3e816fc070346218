// Banner archives come from the same server as their digests, so the digest protects nothing
// against that server: a 4.2 MB archive unpacked to 4 GiB in 21.6 s and one of 200,000 entries
// took 40.7 s, all on the GUI thread. Archives are written by hand here, entry sizes declared
// truthfully or not.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdint>

#include "models/model_provider.h"
#include "models/models_test_env.h"
#include "util/app_paths.h"
#include "view/widget/app_banner_widget.h"

namespace {

using zerlin::AppBannerWidget;

void Put16(QByteArray& out, quint16 v) {
    out.append(static_cast<char>(v & 0xFF)).append(static_cast<char>(v >> 8));
}
void Put32(QByteArray& out, quint32 v) {
    Put16(out, static_cast<quint16>(v & 0xFFFF));
    Put16(out, static_cast<quint16>(v >> 16));
}
void Put64(QByteArray& out, quint64 v) {
    Put32(out, static_cast<quint32>(v & 0xFFFFFFFFu));
    Put32(out, static_cast<quint32>(v >> 32));
}

struct ZipEntry {
    QByteArray name;
    QByteArray data;          // as stored
    quint16 method = 0;       // 0 stored, 8 deflated
    quint32 declared = 0;     // uncompressed size in the headers
    quint32 crc = 0;
};

// A zip archive as a writer would lay it out; past 65,535 entries with the zip64 end records.
QByteArray Zip(const std::vector<ZipEntry>& entries) {
    QByteArray out;
    QByteArray directory;
    for (const ZipEntry& e : entries) {
        const quint32 offset = static_cast<quint32>(out.size());
        Put32(out, 0x04034b50);
        Put16(out, 20), Put16(out, 0), Put16(out, e.method), Put16(out, 0), Put16(out, 0x21);
        Put32(out, e.crc), Put32(out, static_cast<quint32>(e.data.size())), Put32(out, e.declared);
        Put16(out, static_cast<quint16>(e.name.size())), Put16(out, 0);
        out.append(e.name).append(e.data);
        Put32(directory, 0x02014b50);
        Put16(directory, (3 << 8) | 20), Put16(directory, 20), Put16(directory, 0), Put16(directory, e.method);
        Put16(directory, 0), Put16(directory, 0x21);
        Put32(directory, e.crc), Put32(directory, static_cast<quint32>(e.data.size())), Put32(directory, e.declared);
        Put16(directory, static_cast<quint16>(e.name.size())), Put16(directory, 0), Put16(directory, 0);
        Put16(directory, 0), Put16(directory, 0), Put32(directory, 0100644u << 16), Put32(directory, offset);
        directory.append(e.name);
    }
    const quint64 directory_offset = static_cast<quint64>(out.size());
    out.append(directory);
    const quint64 count = entries.size();
    if (count > 0xFFFF) {
        const quint64 record = static_cast<quint64>(out.size());
        Put32(out, 0x06064b50), Put64(out, 44), Put16(out, 45), Put16(out, 45), Put32(out, 0), Put32(out, 0);
        Put64(out, count), Put64(out, count), Put64(out, static_cast<quint64>(directory.size())), Put64(out, directory_offset);
        Put32(out, 0x07064b50), Put32(out, 0), Put64(out, record), Put32(out, 1);
    }
    const quint16 short_count = count > 0xFFFF ? 0xFFFF : static_cast<quint16>(count);
    Put32(out, 0x06054b50), Put16(out, 0), Put16(out, 0), Put16(out, short_count), Put16(out, short_count);
    Put32(out, static_cast<quint32>(directory.size())), Put32(out, static_cast<quint32>(directory_offset)), Put16(out, 0);
    return out;
}

// Raw deflate data of `megabytes` MiB of zeros, about a thousandth of that: one compressed MiB
// flushed to a byte boundary, repeated, then an empty final block.
QByteArray DeflatedZeros(int megabytes) {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    QByteArray zeros(1 << 20, '\0');
    QByteArray block(64 * 1024, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
    stream.avail_in = static_cast<uInt>(zeros.size());
    stream.next_out = reinterpret_cast<Bytef*>(block.data());
    stream.avail_out = static_cast<uInt>(block.size());
    deflate(&stream, Z_FULL_FLUSH);
    block.resize(block.size() - static_cast<qsizetype>(stream.avail_out));
    QByteArray out;
    out.reserve(block.size() * megabytes + 16);
    for (int i = 0; i < megabytes; ++i) {
        out.append(block);
    }
    QByteArray end(16, '\0');
    stream.next_in = nullptr;
    stream.avail_in = 0;
    stream.next_out = reinterpret_cast<Bytef*>(end.data());
    stream.avail_out = static_cast<uInt>(end.size());
    deflate(&stream, Z_FINISH);
    end.resize(end.size() - static_cast<qsizetype>(stream.avail_out));
    deflateEnd(&stream);
    return out + end;
}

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

TEST_F(BannerArchiveTest, BombsAndCrowdsAreRefusedQuicklyWithoutHoldingTheGuiThread) {
    const QByteArray four_gib = DeflatedZeros(4096);
    std::vector<ZipEntry> crowd;
    for (int i = 0; i < 200000; ++i) {
        crowd.push_back({"crowd/" + QByteArray::number(i), "x", 0, 1, static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>("x"), 1))});
    }
    const struct {
        const char* name;
        QByteArray archive;
    } cases[] = {
        // Declared as what it is: refused before a byte is inflated.
        {"bomb", Zip({{"bomb/zeros.zrlp3", four_gib, 8, 0xFFFFFFF0u, 0}})},
        // Declared as a kilobyte: the copy stops one byte past that.
        {"liar", Zip({{"liar/small.zrlp3", four_gib, 8, 1000, 0}})},
        {"crowd", Zip(crowd)},
    };
    QList<zerlin::AppEventInfo> events;
    for (const auto& c : cases) {
        const QString path = dir_ + QLatin1Char('/') + QLatin1String(c.name) + QStringLiteral(".zip");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.archive);
        file.close();
        zerlin::AppEventInfo event;
        event.set_zrlp_name(QLatin1String(c.name));
        event.set_zrlp_md5(zerlin::AppPaths::FileMd5ByPath(path));
        events.append(event);
    }
    banner_.setAppEvents(events);
    // The new dots' style sheets are applied on the GUI thread (170 ms under ASan): that is the
    // widget's own set-up, done before the archives' stall is measured.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    QSignalSpy handled(&banner_, &AppBannerWidget::SnArchiveHandled);
    // The GUI thread's longest stall while the archives are dealt with, seen by a fast timer.
    QElapsedTimer since_tick;
    qint64 longest_stall = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest_stall = std::max(longest_stall, since_tick.restart());
    });
    for (const auto& c : cases) {
        QElapsedTimer clock;
        clock.start();
        since_tick.start();
        ticker.start();
        const qsizetype before = handled.size();
        banner_.downSuccess({}, {}, zerlin::NetworkProvider::DOWNLOAD_BANNER_PACKAGE, QLatin1String(c.name));
        longest_stall = std::max(longest_stall, since_tick.restart());
        ASSERT_TRUE(QTest::qWaitFor([&] { return handled.size() > before; }, 10000)) << c.name;
        ticker.stop();
        EXPECT_LT(clock.elapsed(), 1000) << c.name;
        EXPECT_FALSE(handled.last().at(1).toBool()) << c.name;
    }
#if !defined(__SANITIZE_THREAD__)
    // ThreadSanitizer slows every step several times over; its run looks for races, the others for stalls.
    EXPECT_LT(longest_stall, 50);
#endif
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
    const quint32 crc = static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>("x"), 1));
    file.write(Zip({{"proj/assets/deep/er/x.zrlp3", "x", 0, 1, crc}, {"proj/song.zrlp3", "x", 0, 1, crc}}));
    file.close();

    EXPECT_FALSE(AppBannerWidget::UnpackInside(path, dir_));
    EXPECT_TRUE(QDir(outside.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        << "nothing made through the link";
    EXPECT_TRUE(QFile::exists(dir_ + QStringLiteral("/proj/song.zrlp3"))) << "the other entries still unpack";
}

}  // namespace
