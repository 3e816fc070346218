#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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

}  // namespace
}  // namespace zerlin
