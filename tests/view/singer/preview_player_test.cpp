// The audition player's back end: its output is made on the global thread pool and handed to
// the GUI thread.
#include "view/singer/media_preview/media_preview_backend.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QMediaPlayer>
#include <QPointer>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <memory>

namespace zerlin {
namespace {

void DrainPool() {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

TEST(MediaPreviewBackendTest, OutputArrivesOnTheGuiThreadOwnedByThePlayer) {
    MediaPreviewBackend backend({});
    // Built without waiting for the pool.
    DrainPool();
    QTRY_VERIFY(backend.audio_output() != nullptr);
    EXPECT_EQ(backend.audio_output()->thread(), QCoreApplication::instance()->thread());
    EXPECT_EQ(backend.audio_output()->parent(), backend.player());
}

TEST(MediaPreviewBackendTest, PlayerGoneBeforeTheOutputArrivesDropsTheOutput) {
    // Set on the pool, read here after the pool has been drained.
    QPointer<QAudioOutput> made;
    bool was_made = false;
    {
        MediaPreviewBackend backend({}, [&made, &was_made] {
            auto* output = new QAudioOutput();
            made = output;
            was_made = true;
            return output;
        });
    }
    DrainPool();
    ASSERT_TRUE(was_made);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(made.isNull()) << "the output nobody took is deleted with the dropped call";
}

TEST(MediaPreviewBackendTest, TheModuleEntryMakesABackendThatReportsThePlayersEvents) {
    int ends = 0;
    qint64 position = -1;
    std::unique_ptr<PreviewBackend> backend(
        zerlin_make_media_preview_backend({[&] { ++ends; }, [&](qint64 ms) { position = ms; }}));
    auto* media = dynamic_cast<MediaPreviewBackend*>(backend.get());
    ASSERT_NE(media, nullptr);
    emit media->player()->positionChanged(1234);
    emit media->player()->mediaStatusChanged(QMediaPlayer::EndOfMedia);
    emit media->player()->mediaStatusChanged(QMediaPlayer::LoadedMedia);
    EXPECT_EQ(position, 1234);
    EXPECT_EQ(ends, 1);
    DrainPool();
}

}  // namespace
}  // namespace zerlin
