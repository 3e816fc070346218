// Server pictures decoded off the GUI thread at the size shown, and only up to a pixel count. A
// 5,600 x 5,600 PNG of 92 KB cost the GUI thread 0.8 s and 120 MB per load.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "support/non_regular_files.h"
#include "util/worker_pool.h"
#include "view/widget/scaled_image_loader.h"

namespace zerlin {
namespace {

// Gives each test its own temporary directory, which is removed together with the fixture.
class ScaledImageTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test writes to an invalid
    // directory.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    // Writes a single-valued PNG and returns its path. Such a picture compresses very well, so a
    // large pixel count still gives a small file.
    QString Picture(const char* name, int width, int height, QImage::Format format = QImage::Format_RGB32) {
        QImage image(width, height, format);
        image.fill(0);
        const QString path = dir_.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(ScaledImageTest, DecodesAtTheSizeShown) {
    const QString path = Picture("wide.png", 400, 200);
    const struct {
        Qt::AspectRatioMode mode;
        QSize expected;
    } cases[] = {
        {Qt::IgnoreAspectRatio, {32, 32}},
        {Qt::KeepAspectRatio, {32, 16}},
        {Qt::KeepAspectRatioByExpanding, {64, 32}},
    };
    // The source is 400 x 200. Keeping the ratio scales by 32 / 400 and gives 32 x 16; expanding
    // scales by 32 / 200 and gives 64 x 32, which is larger than the box asked for.
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        EXPECT_EQ(DecodeScaledImage(path, QSize(32, 32), c.mode).size(), c.expected);
    }
}

TEST_F(ScaledImageTest, WhatItMayNotDecodeGivesNothing) {
    // One bit a pixel: a small file whose picture is far over the pixel count.
    const QString huge = Picture("huge.png", 5600, 5600, QImage::Format_Mono);
    // 5,600 x 5,600 is 31,360,000 pixels, yet the file stays under 1 MiB. A limit on file size
    // alone would let it through.
    ASSERT_LT(QFileInfo(huge).size(), 1024 * 1024);
    QFile text(dir_.filePath(QStringLiteral("text.png")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    const QString fifo = dir_.filePath(QStringLiteral("pipe.png"));
    ASSERT_TRUE(testing::MakeNonRegular(testing::NonRegularKind::kFifo, fifo));
    // The watch has to exist before the decode calls, so that it can notice one of them opening
    // the pipe.
    const testing::FifoReaderWatch watch(fifo);
    for (const QString& path : {huge, text.fileName(), dir_.filePath(QStringLiteral("missing.png")), fifo}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(DecodeScaledImage(path, QSize(32, 32), Qt::IgnoreAspectRatio).isNull());
    }
    // A null image is not enough for the pipe: it must not even be opened, since opening a FIFO
    // for reading can block until a writer comes.
    EXPECT_FALSE(watch.ReaderSeen());
    // Just inside the count it decodes.
    EXPECT_EQ(DecodeScaledImage(Picture("edge.png", 4096, 4096, QImage::Format_Mono), QSize(32, 32),
                                Qt::IgnoreAspectRatio).size(),
              QSize(32, 32));
}

TEST_F(ScaledImageTest, TheImageComesLaterOnTheGuiThread) {
    const QString path = Picture("face.png", 300, 300);
    QObject context;
    QList<QSize> delivered;
    QThread* delivered_on = nullptr;
    LoadScaledImage(path, QSize(40, 40), Qt::IgnoreAspectRatio, &context, [&](const QImage& image) {
        delivered.append(image.size());
        delivered_on = QThread::currentThread();
    });
    // Checked before the event loop runs again, so a synchronous callback would already have
    // filled the list.
    EXPECT_TRUE(delivered.isEmpty()) << "nothing is decoded inside the call";
    // qWaitFor() processes events while it waits, which lets the result reach this thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delivered.isEmpty(); }, 10000));
    EXPECT_EQ(delivered, QList<QSize>{QSize(40, 40)});
    EXPECT_EQ(delivered_on, QCoreApplication::instance()->thread());
}

TEST_F(ScaledImageTest, NothingReachesAReceiverThatIsGone) {
    const QString path = Picture("face.png", 300, 300);
    // Declared outside the inner block, so a late callback would still have a live counter to
    // raise.
    int delivered = 0;
    {
        QObject context;
        LoadScaledImage(path, QSize(40, 40), Qt::IgnoreAspectRatio, &context, [&](const QImage&) { ++delivered; });
    }
    // The order matters: first the workers finish, then the events they posted are delivered.
    // Without both steps a count of 0 could just mean that the result had not arrived yet.
    WorkerPool()->waitForDone();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(delivered, 0);
}

}  // namespace
}  // namespace zerlin
