// The end of the program after its event loop: pool work that can stop stops, leaving its files
// as they were, and the wait for the rest has an end. main waited for the global pool without one,
// so a labelled export's prepend or the digest of a large file held the quit.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <string>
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

TEST_F(QuitTest, QuitWithALongPrependAndADigestRunningEndsWithinTwoSecondsAndLeavesNoPartialFile) {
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
    zerlin::WorkerPool()->start([&, clip = clip.toStdString(), song = song.toStdString()] {
        prepended = audio::sdk::prependAudio(clip, {song}) ? 1 : 0;
    });
    std::atomic<bool> digested{false};
    zerlin::WorkerPool()->start([&, clip] {
        // Read over and over: far longer than the quit may wait.
        for (int i = 0; i < 1000 && !AppPaths::FileMd5ByPath(clip).isEmpty(); ++i) {
        }
        digested = true;
    });
    // Both are under way: the prepend's temporary file is there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QDir(folder.path()).entryList(QDir::Files).size() == 3; }, 10000));

    QElapsedTimer quitting;
    quitting.start();
    EXPECT_TRUE(StopPoolWork());
    EXPECT_LT(quitting.elapsed(), 2000);
    EXPECT_EQ(prepended.load(), 0);
    EXPECT_TRUE(digested.load());
    EXPECT_EQ(Bytes(song), original);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("clip.wav"), QStringLiteral("song.mp3")}));
}

}  // namespace
}  // namespace zerlin::test
