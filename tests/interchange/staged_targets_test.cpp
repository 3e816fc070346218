// The files of one export moved over their targets: all or none, never over a protected file, and
// what an export killed midway left swept by the next one.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "interchange/staged_targets.h"

namespace zerlin {
namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class StagedTargetsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString Path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }
    QStringList Files() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name); }
    /// Writes each staged file as an export's writers would.
    static void WriteStaged(const StagedTargets& staged, const QByteArray& prefix) {
        for (size_t i = 0; i < staged.staged().size(); ++i) {
            Write(QFile::decodeName(QByteArray::fromStdString(staged.staged()[i])), prefix + QByteArray::number(int(i)));
        }
    }

    QTemporaryDir dir_;
};

TEST_F(StagedTargetsTest, EveryFileReplacesItsTargetAndKeepsItsPermissions) {
    Write(Path("#1_song_a.wav"), "old a");
    ASSERT_TRUE(QFile::setPermissions(Path("#1_song_a.wav"), QFile::ReadOwner | QFile::WriteOwner));
    StagedTargets staged({Path("#1_song_a.wav"), Path("#2_song_b.wav")});
    WriteStaged(staged, "new ");
    ASSERT_TRUE(staged.Commit());
    EXPECT_EQ(ReadAll(Path("#1_song_a.wav")), "new 0");
    EXPECT_EQ(ReadAll(Path("#2_song_b.wav")), "new 1");
    EXPECT_FALSE(QFileInfo(Path("#1_song_a.wav")).permission(QFile::ReadOther));
    EXPECT_EQ(Files(), (QStringList{"#1_song_a.wav", "#2_song_b.wav"}));
}

// An export replaced a file its owner had made read-only, where a save refuses it.
TEST_F(StagedTargetsTest, AWriteProtectedTargetStopsTheWholeExport) {
    Write(Path("#1_song_a.wav"), "old a");
    Write(Path("#2_song_b.wav"), "old b");
    ASSERT_TRUE(QFile::setPermissions(Path("#2_song_b.wav"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    StagedTargets staged({Path("#1_song_a.wav"), Path("#2_song_b.wav")});
    EXPECT_EQ(staged.ProtectedTarget(), Path("#2_song_b.wav"));
    WriteStaged(staged, "new ");
    EXPECT_FALSE(staged.Commit());
    EXPECT_EQ(ReadAll(Path("#1_song_a.wav")), "old a");
    EXPECT_EQ(ReadAll(Path("#2_song_b.wav")), "old b");
    EXPECT_FALSE(QFileInfo(Path("#2_song_b.wav")).permission(QFile::WriteOwner));
    EXPECT_EQ(Files(), (QStringList{"#1_song_a.wav", "#2_song_b.wav"}));
}

// A per-track export replaced its files one by one: when the second could not be moved the first
// was already new, a mix of this export and the last one.
TEST_F(StagedTargetsTest, AFailureHalfwayPutsEveryTargetBack) {
    Write(Path("#1_song_a.wav"), "old a");
    Write(Path("#2_song_b.wav"), "old b");
    StagedTargets staged({Path("#1_song_a.wav"), Path("#2_song_b.wav"), Path("#3_song_c.wav")});
    WriteStaged(staged, "new ");
    // The second file is gone by the time it is moved (another program, a failing disk).
    ASSERT_TRUE(QFile::remove(QFile::decodeName(QByteArray::fromStdString(staged.staged()[1]))));
    EXPECT_FALSE(staged.Commit());
    EXPECT_TRUE(staged.left_replaced().empty());
    EXPECT_EQ(ReadAll(Path("#1_song_a.wav")), "old a");
    EXPECT_EQ(ReadAll(Path("#2_song_b.wav")), "old b");
    EXPECT_FALSE(QFileInfo::exists(Path("#3_song_c.wav")));
    EXPECT_EQ(Files(), (QStringList{"#1_song_a.wav", "#2_song_b.wav"}));
}

// A killed export left its "tmp_XXXXXX_" files for good (five kills left 227 MB).
TEST_F(StagedTargetsTest, StaleFilesOfKilledExportsAreSweptAndNothingElse) {
    const QDateTime earlier = QDateTime::currentDateTimeUtc().addSecs(-3600);
    const auto make_old = [&](const char* name) {
        Write(Path(name), "left over");
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(earlier, QFileDevice::FileModificationTime));
    };
    make_old("tmp_Ab3xY9_song.wav");
    make_old("tmp_Ab3xY9_tmp_QQQQQQ_#2_song_b.mp3");  // the engine's own file inside an export's
    make_old("tmp_notes.wav");                        // not our name
    make_old("tmp_Ab3xY9_song.txt");                  // not an exported file
    make_old("song.wav");
    Write(Path("tmp_Zz9zZ9_song.m4a"), "an export under way");  // written since this process began
    ASSERT_EQ(::symlink("song.wav", QFile::encodeName(Path("tmp_Ln4kLn_song.wav")).constData()), 0);

    EXPECT_EQ(SweepStaleExportFiles(dir_.path()), 2);
    EXPECT_EQ(Files(), (QStringList{"song.wav", "tmp_Ab3xY9_song.txt", "tmp_Ln4kLn_song.wav", "tmp_Zz9zZ9_song.m4a",
                                    "tmp_notes.wav"}));
}

TEST_F(StagedTargetsTest, TheFirstExportIntoAFolderSweepsIt) {
    Write(Path("tmp_Ab3xY9_song.wav"), "left over");
    QFile file(Path("tmp_Ab3xY9_song.wav"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
    file.close();
    StagedTargets staged({Path("song.wav")});
    EXPECT_FALSE(QFileInfo::exists(Path("tmp_Ab3xY9_song.wav")));
}

}  // namespace
}  // namespace zerlin
