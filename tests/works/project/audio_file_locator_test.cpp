#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "works/project/internal/audio_file_locator.h"

namespace zerlin {
namespace {

// A project folder with the project file in it and helpers to drop files beside it.
class AudioFileLocatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        project_ = Put("song.zrlp3", "project");
    }

    QString Put(const QString& name, const QByteArray& content) {
        const QString path = dir_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    static QString Md5(const QByteArray& content) {
        return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
    }

    QTemporaryDir dir_;
    QString project_;
    const QByteArray audio_ = QByteArrayLiteral("RIFF....WAVEfmt some audio");
};

TEST_F(AudioFileLocatorTest, KeepsAPathThatExists) {
    const QString clip = Put("clip.wav", audio_);
    EXPECT_EQ(LocateAudioFile(clip, project_), clip);
}

TEST_F(AudioFileLocatorTest, FindsAMovedClipByTheMd5InItsName) {
    const QString moved = Put("renamed.mp3", audio_);
    Put("notes.txt", audio_);  // same content, but not an audio name
    const QString stored = "/gone/elsewhere/" + Md5(audio_) + ".mp3";
    EXPECT_EQ(LocateAudioFile(stored, project_), QFileInfo(moved).absoluteFilePath());
}

TEST_F(AudioFileLocatorTest, ReadsWindowsPaths) {
    const QString moved = Put("renamed.wav", audio_);
    const QString stored = "C:\\Users\\me\\work_audio\\" + Md5(audio_) + ".wav";
    EXPECT_EQ(LocateAudioFile(stored, project_), QFileInfo(moved).absoluteFilePath());
}

TEST_F(AudioFileLocatorTest, LeavesThePathWhenNothingMatches) {
    Put("other.mp3", "different content");
    const QString stored = "/gone/" + Md5(audio_) + ".mp3";
    EXPECT_EQ(LocateAudioFile(stored, project_), stored);
}

TEST_F(AudioFileLocatorTest, ExtensionsAreCaseSensitive) {
    Put("renamed.MP3", audio_);
    const QString stored = "/gone/" + Md5(audio_) + ".mp3";
    EXPECT_EQ(LocateAudioFile(stored, project_), stored);
}

TEST_F(AudioFileLocatorTest, DoesNotScanAFolderOfFiveOrMoreFiles) {
    Put("renamed.mp3", audio_);
    Put("a.txt", "a");
    Put("b.txt", "b");
    Put("c.txt", "c");  // with the project file: five files
    const QString stored = "/gone/" + Md5(audio_) + ".mp3";
    EXPECT_EQ(LocateAudioFile(stored, project_), stored);
}

TEST_F(AudioFileLocatorTest, IgnoresHiddenFilesAndFolders) {
    Put(".hidden.mp3", audio_);
    ASSERT_TRUE(QDir(dir_.path()).mkdir("sub.mp3"));
    const QString stored = "/gone/" + Md5(audio_) + ".mp3";
    EXPECT_EQ(LocateAudioFile(stored, project_), stored);
}

// A work moved to another machine may miss every one of its clips: the folder's files are hashed
// once per open, not once per clip (a thousand clips beside three 8 MB WAVs took a minute).
TEST_F(AudioFileLocatorTest, OneLocatorHashesEachCandidateOnce) {
    const QString moved = Put("renamed.wav", audio_);
    AudioFileLocator locator(project_);
    const QString stored = "/gone/" + Md5(audio_) + ".wav";
    EXPECT_EQ(locator.Locate(stored), QFileInfo(moved).absoluteFilePath());
    // Changed behind the locator's back: what it hashed before still stands, so it read nothing again.
    Put("renamed.wav", "other content");
    EXPECT_EQ(locator.Locate(stored), QFileInfo(moved).absoluteFilePath());
    EXPECT_EQ(locator.Locate("/gone/" + Md5("other content") + ".wav"), "/gone/" + Md5("other content") + ".wav");
    // A new locator (the next open) sees the file as it is now.
    EXPECT_EQ(AudioFileLocator(project_).Locate(stored), stored);
}

TEST_F(AudioFileLocatorTest, ACancelledOpenHashesNothingMore) {
    Put("renamed.wav", audio_);
    int asked = 0;
    AudioFileLocator locator(project_, [&asked] { return ++asked > 0; });
    const QString stored = "/gone/" + Md5(audio_) + ".wav";
    EXPECT_EQ(locator.Locate(stored), stored);
    EXPECT_GT(asked, 0);
}

// A FIFO with an audio name beside the work is never read: reading it would wait for a writer for good.
TEST_F(AudioFileLocatorTest, AFifoWithAnAudioNameIsNotRead) {
    const QString fifo = dir_.filePath("pipe.wav");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString moved = Put("renamed.wav", audio_);
    const QString stored = "/gone/" + Md5(audio_) + ".wav";
    EXPECT_EQ(LocateAudioFile(stored, project_), QFileInfo(moved).absoluteFilePath());
}

}  // namespace
}  // namespace zerlin
