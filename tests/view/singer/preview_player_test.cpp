// The audition player's output is made on the global thread pool and handed to the GUI thread.
#include "view/singer/preview_player.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QMediaPlayer>
#include <QPointer>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace zerlin {
namespace {

void DrainPool() {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

TEST(MediaPreviewPlayerTest, OutputArrivesOnTheGuiThreadOwnedByThePlayer) {
    MediaPreviewPlayer player;
    // Built without waiting for the pool.
    DrainPool();
    QTRY_VERIFY(player.audio_output() != nullptr);
    EXPECT_EQ(player.audio_output()->thread(), QCoreApplication::instance()->thread());
    EXPECT_EQ(player.audio_output()->parent(), player.player());
}

TEST(MediaPreviewPlayerTest, PlayerGoneBeforeTheOutputArrivesDropsTheOutput) {
    {
        MediaPreviewPlayer player;
    }
    DrainPool();
    QCoreApplication::sendPostedEvents();
    // The output is deleted with the dropped call: the sanitizers fail this test on a leak or a
    // double delete.
    SUCCEED();
}

TEST(MediaPreviewPlayerTest, EndOfMediaIsAnnounced) {
    MediaPreviewPlayer player;
    int ends = 0;
    QObject::connect(&player, &PreviewPlayer::EndOfMedia, [&ends] { ++ends; });
    emit player.player()->mediaStatusChanged(QMediaPlayer::LoadedMedia);
    emit player.player()->mediaStatusChanged(QMediaPlayer::EndOfMedia);
    EXPECT_EQ(ends, 1);
    DrainPool();
}

}  // namespace
}  // namespace zerlin
