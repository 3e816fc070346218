// The end of the program after its event loop: pool work that can stop stops, leaving its files
// as they were, and the wait for the rest has an end. main waited for the global pool without one,
// so a labelled export's prepend or the digest of a large file held the quit.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app_lifecycle.h"
#include "audio/support/engine_fixture.h"
#include "audio/support/wav_bytes.h"
#include "center/user_work_center.h"
#include "media/codec/ffmpeg_audio_encoder.h"
#include "models/model_provider.h"
#include "util/app_paths.h"
#include "util/file_digests.h"
#include "util/singleton.h"
#include "util/worker_pool.h"

namespace zerlin::test {
namespace {

constexpr int kRate = 44100;

class QuitTest : public audio::test::EngineTest {
protected:
    void TearDown() override {
        zerlin::WaitForPools();
        Singleton<UserWorkCenter>::DestroyInstance();
        Singleton<ModelProvider>::DestroyInstance();
        EngineTest::TearDown();
    }

    QString Write(const QString& name, const std::vector<uint8_t>& bytes) const {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path;
    }
    QByteArray Bytes(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder;
};

TEST_F(QuitTest, QuitWithALongPrependAndADigestRunningStopsBothAndLeavesNoPartialFile) {
    // A labelled export's last step as the export dialog runs it: five minutes of clip encoded in
    // front of an MP3 on the pool; beside it the digest of a large file.
    const QString clip = Write(QStringLiteral("clip.wav"),
                               audio::test::MakeWav(std::vector<float>(static_cast<size_t>(kRate) * 300, 0.1f), kRate, 1));
    const QString song = folder.filePath(QStringLiteral("song.mp3"));
    {
        media::FFmpegAudioEncoder encoder;
        ASSERT_TRUE(encoder.open(song.toStdString(), {2, kRate, 8}, {2, kRate, 8}));
        juce::AudioBuffer<float> block(2, kRate / 2);
        block.clear();
        encoder.write(block, true);
        encoder.close();
    }
    const QByteArray original = Bytes(song);
    ASSERT_FALSE(original.isEmpty());
    std::atomic<int> prepended{-1};
    ::testing::internal::CaptureStderr();
    zerlin::WorkerPool()->start([&, clip = clip.toStdString(), song = song.toStdString()] {
        prepended = audio::sdk::prependAudio(clip, {song}) ? 1 : 0;
    });
    constexpr int kDigestRounds = 1000;
    std::atomic<int> digest_rounds{-1};
    zerlin::WorkerPool()->start([&, clip] {
        // Read over and over, far longer than any quit may wait, unless a digest answers empty.
        int round = 0;
        while (round < kDigestRounds && !AppPaths::FileMd5ByPath(clip).isEmpty()) {
            ++round;
        }
        digest_rounds = round;
    });
    // Both are under way: the prepend's temporary file is there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QDir(folder.path()).entryList(QDir::Files).size() == 3; }, 120000));

    // The wait is only a guard here: what ends the work is the stop, as the answers show.
    EXPECT_TRUE(StopPoolWork(120000));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(prepended.load(), 0);
    // Said where the clip's encoding stopped early; a prepend run to its end fails without it.
    EXPECT_NE(said.find("Processing: " + song.toStdString() + "\ncancelled\n"), std::string::npos) << said;
    EXPECT_GE(digest_rounds.load(), 0);
    EXPECT_LT(digest_rounds.load(), kDigestRounds) << "the digests ran to their end";
    EXPECT_EQ(Bytes(song), original);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("clip.wav"), QStringLiteral("song.mp3")}));
}

// Work that cannot be told to stop does not hold the quit: the wait ends, false, while it runs on.
TEST_F(QuitTest, TheWaitForWorkThatCannotStopHasAnEnd) {
    std::mutex mutex;
    std::condition_variable changed;
    bool running = false;
    bool let_go = false;
    zerlin::WorkerPool()->start([&] {
        std::unique_lock lock(mutex);
        running = true;
        changed.notify_all();
        changed.wait(lock, [&] { return let_go; });
    });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return running; }));
    }
    // The guard lets the work go long after a bounded wait must have ended, so a wait without an
    // end answers true (the work done) instead of hanging the test.
    std::thread guard([&] {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(60), [&] { return let_go; });
        let_go = true;
        changed.notify_all();
    });
    const bool stopped = StopPoolWork(50);
    {
        std::lock_guard lock(mutex);
        let_go = true;
    }
    changed.notify_all();
    guard.join();
    // The work still wakes on this test's mutex: it must have ended before they go.
    EXPECT_TRUE(zerlin::WaitForPools(120000)) << "the work did not end once let go";
    EXPECT_FALSE(stopped) << "the quit waited for work that could not stop";
}

}  // namespace
}  // namespace zerlin::test
