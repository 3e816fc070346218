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
    // Set on the pool, read here after the pool has been drained.
    QPointer<QAudioOutput> made;
    bool was_made = false;
    {
        MediaPreviewPlayer player(nullptr, [&made, &was_made] {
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

}  // namespace
}  // namespace zerlin
