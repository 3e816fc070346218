/*
 * Tests of AppPaths: where the data root lies, which folders are created, how path strings are
 * split, and how files are hashed, copied and replaced. Tests that touch the data root use a
 * fixture which redirects it through two environment variables, so each starts with a root that
 * does not exist yet. The string tests and the chunked read test need no folders and run without
 * that fixture. Hashes are compared with the md5sum program, which has to be on the PATH.
 */
#include "util/app_paths.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>
#include <ostream>
#include <vector>

#include "support/data_root.h"

using zerlin::AppPaths;

namespace {

// Points the executable folder and the per-user root at temporary folders, so nothing is
// written to the real home folder, and restores the environment afterwards.
class AppPathsTest : public ::testing::Test {
protected:
    // The folders are checked before their paths go into the environment. user_root_ is only named
    // here and not created, so a test can tell that AppPaths made it.
    void SetUp() override {
        ASSERT_TRUE(app_dir_.isValid());
        ASSERT_TRUE(home_.isValid());
        user_root_ = QDir(home_.path()).filePath(QStringLiteral("Pellora/Zerlin3"));
        app_dir_var_.emplace("ZERLIN_APP_DIR", app_dir_.path().toUtf8());
        root_var_.emplace("ZERLIN_DATA_ROOT", user_root_.toUtf8());
    }

    // Files go beside the redirected data root, not into it, so they don't disturb checks on its
    // folders. The content is flushed when the QFile is destroyed on return, before the caller
    // reads the path.
    QString WriteFile(const QString& name, const QByteArray& content) {
        const QString path = QDir(home_.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // Members are destroyed in reverse order, so the variables are restored before the temporary
    // folders they point to are deleted.
    QTemporaryDir app_dir_;
    QTemporaryDir home_;
    QString user_root_;
    // Put back as found when the test ends.
    std::optional<zerlin::testing::ScopedEnvVar> app_dir_var_;
    std::optional<zerlin::testing::ScopedEnvVar> root_var_;
};

// The program prints the hash, then spaces and the path; the part before the first space is kept.
// A failed start or a run beyond ten seconds gives an empty string, which can't match a 32-digit
// hash.
QString Md5sumOf(const QString& path) {
    QProcess md5sum;
    md5sum.start(QStringLiteral("md5sum"), {path});
    if (!md5sum.waitForFinished(10000)) {
        return {};
    }
    return QString::fromLatin1(md5sum.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
}

// A buffer that records how much each read asked for.
class RecordingBuffer : public QBuffer {
public:
    std::vector<qint64> requests;

protected:
    qint64 readData(char* data, qint64 max) override {
        // This is the size asked for, not the number of bytes returned, so the last entry shows a
        // short remainder only if the caller limited its request to it.
        requests.push_back(max);
        return QBuffer::readData(data, max);
    }
};

}  // namespace

// The same process goes from the per-user root to the executable folder and back, so the answer
// must not be cached between calls.
TEST_F(AppPathsTest, PortableEntrySwitchesTheDataRootAtTheNextCall) {
    EXPECT_FALSE(AppPaths::IsPortable());
    EXPECT_EQ(AppPaths::DataRoot(), user_root_);
    EXPECT_TRUE(QFileInfo(user_root_).isDir()) << "the per-user root is created on demand";

    const QString marker = QDir(app_dir_.path()).filePath(QStringLiteral("portable"));
    // Opening the temporary QFile for writing creates an empty file, which is enough: the entry's
    // presence counts, not its content.
    QFile(marker).open(QIODevice::WriteOnly);
    EXPECT_TRUE(AppPaths::IsPortable());
    EXPECT_EQ(AppPaths::DataRoot(), app_dir_.path());
    EXPECT_EQ(AppPaths::ConfigDir(), QDir(app_dir_.path()).filePath(QStringLiteral("Config")));

    ASSERT_TRUE(QFile::remove(marker));
    EXPECT_EQ(AppPaths::ConfigDir(), QDir(user_root_).filePath(QStringLiteral("Config")));
}

TEST_F(AppPathsTest, FixedFoldersExistAfterFirstUse) {
    using Getter = QString (*)();
    const std::vector<std::pair<Getter, const char*>> folders = {
        {&AppPaths::ConfigDir, "Config"},
        {&AppPaths::DbDir, "db"},
        {&AppPaths::LogFileDir, "log_file"},
        {&AppPaths::TemplateProjectsDir, "template_projects"},
        {&AppPaths::AiTagDir, "ai_tag"},
        {&AppPaths::AutoBackupDir, "auto_backup"},
        {&AppPaths::WorkAudioDir, "work_audio"},
        {&AppPaths::BannerProjectDir, "banner_project"},
        {&AppPaths::HeadImgDir, "HeadImg"},
        {&AppPaths::MaterialAuditionDir, "material_audition"},
        {&AppPaths::MaterialBeatDir, "material_beat"},
        {&AppPaths::MaterialBgmDir, "material_bgm"},
        {&AppPaths::SensorsDir, "sensors"},
        {&AppPaths::TaskFileDir, "task_file"},
        {&AppPaths::AppUpdateDir, "app_update"},
    };
    for (const auto& [getter, name] : folders) {
        const QString expected = QDir(user_root_).filePath(QString::fromLatin1(name));
        // Checking that the folder is absent first proves that the getter itself creates it. A
        // getter that also made another folder of this list ahead of its turn would fail here.
        EXPECT_FALSE(QFileInfo::exists(expected)) << name;
        EXPECT_EQ(getter(), expected);
        EXPECT_TRUE(QFileInfo(expected).isDir()) << name;
    }
    // DataFilePath is expected to create a folder too, although its name speaks of a file.
    EXPECT_TRUE(QFileInfo(AppPaths::DataFilePath(QStringLiteral("win"))).isDir());
}

// One path with the expected result of each of the four splitting functions.
struct PathCase {
    const char* path;
    const char* suffix_with_dot;
    const char* complete_base;
    const char* file_name;
    const char* base_name;
};

// Lets GoogleTest print the path of a failing case instead of the struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const PathCase& c) { return out << c.path; }

class PathUtilityTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathUtilityTest, TakesThePathApart) {
    const PathCase& c = GetParam();
    const QString path = QString::fromUtf8(c.path);
    EXPECT_EQ(AppPaths::SuffixWithDot(path), QString::fromUtf8(c.suffix_with_dot));
    EXPECT_EQ(AppPaths::CompleteBaseName(path), QString::fromUtf8(c.complete_base));
    EXPECT_EQ(AppPaths::FileNameOfPath(path), QString::fromUtf8(c.file_name));
    EXPECT_EQ(AppPaths::BaseNameOfPath(path), QString::fromUtf8(c.base_name));
}

// The rows pin the edge cases as well. The suffix starts at the last dot of the whole string, even
// one in a folder name, so "/home/u.v/song" gives ".v/song"; with no dot the whole path comes
// back. BaseNameOfPath returns its input unchanged when no slash precedes a name, so "song.wav"
// keeps its extension there while CompleteBaseName drops it.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathUtilityTest,
    ::testing::Values(
        PathCase{"/home/u/song.zrlp3", ".zrlp3", "song", "song.zrlp3", "song"},
        PathCase{"/home/u/a.b.wav", ".wav", "a.b", "a.b.wav", "a.b"},
        PathCase{"/home/u.v/song", ".v/song", "song", "song", "song"},
        PathCase{"song.wav", ".wav", "song", "song.wav", "song.wav"},
        PathCase{"/home/u/", "/home/u/", "", "", "/home/u/"},
        PathCase{"noext", "noext", "noext", "noext", "noext"}));

TEST(AppPathsNames, LeafNameKeepsTheInstallerExtension) {
    EXPECT_EQ(AppPaths::LeafNameOfPath(QStringLiteral("/data/app_update/setup-1.2.5.exe")),
              QStringLiteral("setup-1.2.5.exe"));
    EXPECT_EQ(AppPaths::LeafNameOfPath(QStringLiteral("setup.exe")), QStringLiteral("setup.exe"));
    // With nothing after the last slash the whole path comes back, where FileNameOfPath gives an
    // empty string.
    EXPECT_EQ(AppPaths::LeafNameOfPath(QStringLiteral("/data/app_update/")), QStringLiteral("/data/app_update/"));
}

TEST(AppPathsNames, EnsureSuffixAppendsOnlyWhenMissing) {
    EXPECT_EQ(AppPaths::EnsureSuffix(QStringLiteral("song"), QStringLiteral("zrlp3")), QStringLiteral("song.zrlp3"));
    // An existing suffix is recognised whatever its case, and the name keeps its own spelling.
    EXPECT_EQ(AppPaths::EnsureSuffix(QStringLiteral("Song.ZRLP3"), QStringLiteral("zrlp3")),
              QStringLiteral("Song.ZRLP3"));
    EXPECT_EQ(AppPaths::EnsureSuffix(QStringLiteral("song"), QString()), QStringLiteral("song"));
    // An empty name stays empty and does not turn into ".wav".
    EXPECT_EQ(AppPaths::EnsureSuffix(QString(), QStringLiteral("wav")), QString());
    EXPECT_EQ(AppPaths::EnsureSuffix(QStringLiteral("songzrlp3"), QStringLiteral("zrlp3")),
              QStringLiteral("songzrlp3.zrlp3"))
        << "the dot belongs to the suffix";
}

TEST_F(AppPathsTest, Md5MatchesMd5sumAcrossTheChunkBoundary) {
    // The sizes cover one full chunk of 10240 bytes, one byte more, an empty file, and two full
    // chunks followed by 9520 bytes.
    for (int size : {10240, 10241, 0, 30000}) {
        QByteArray content(size, '\0');
        // The pattern (7, 138, 18, ...) repeats every 251 bytes, which does not divide 10240.
        // Chunks therefore differ from each other, and one read twice or out of order would change
        // the hash.
        for (int i = 0; i < size; ++i) content[i] = static_cast<char>((i * 131 + 7) % 251);
        const QString path = WriteFile(QStringLiteral("f%1.bin").arg(size), content);
        const QString md5 = AppPaths::FileMd5ByPath(path);
        EXPECT_EQ(md5.size(), 32);
        EXPECT_EQ(md5, Md5sumOf(path)) << size << " bytes";
        EXPECT_TRUE(AppPaths::FileMd5Equals(path, md5));
        EXPECT_FALSE(AppPaths::FileMd5Equals(path, md5.toUpper())) << "comparison is case-sensitive";
    }
    EXPECT_EQ(AppPaths::FileMd5ByPath(QStringLiteral("/nonexistent/file")), QString());
    // A file that can't be read never counts as equal, not even to the empty hash that
    // FileMd5ByPath returns for it.
    EXPECT_FALSE(AppPaths::FileMd5Equals(QStringLiteral("/nonexistent/file"), QString()));
}

TEST(AppPathsMd5, ReadsInChunksOfAtMost10240Bytes) {
    const std::vector<std::pair<int, std::vector<qint64>>> cases = {
        {10240, {10240}}, {10241, {10240, 1}}, {0, {}}};
    for (const auto& [size, expected] : cases) {
        QByteArray content(size, 'x');
        RecordingBuffer buffer;
        buffer.setData(content);
        EXPECT_FALSE(AppPaths::FileMd5(buffer).isEmpty());
        EXPECT_EQ(buffer.requests, expected) << size << " bytes";
        EXPECT_FALSE(buffer.isOpen()) << "the device is closed again";
    }
}

// Copies are named by the MD5 of their content plus the source's suffix, so take1.wav and
// take2.wav, with the same bytes, lead to one path and one file.
TEST_F(AppPathsTest, CopyToWorkAudioKeepsOneCopyPerContent) {
    const QString a = WriteFile(QStringLiteral("take1.wav"), QByteArray("RIFF-audio"));
    const QString b = WriteFile(QStringLiteral("take2.wav"), QByteArray("RIFF-audio"));
    const QString first = AppPaths::CopyToWorkAudio(a);
    EXPECT_EQ(first, QDir(AppPaths::WorkAudioDir()).filePath(AppPaths::FileMd5ByPath(a) + QStringLiteral(".wav")));
    EXPECT_EQ(AppPaths::CopyToWorkAudio(a), first);
    EXPECT_EQ(AppPaths::CopyToWorkAudio(b), first) << "equal content and suffix share one copy";
    EXPECT_EQ(QDir(AppPaths::WorkAudioDir()).entryList(QDir::Files).size(), 1);

    const QString bare = WriteFile(QStringLiteral("nosuffix"), QByteArray("x"));
    // Without a suffix the dot is still added, so the copy's name ends in a bare dot.
    EXPECT_TRUE(AppPaths::CopyToWorkAudio(bare).endsWith(AppPaths::FileMd5ByPath(bare) + QLatin1Char('.')));

    const QString missing = QStringLiteral("/nonexistent/take.wav");
    // A source that can't be copied is handed back as it was, so the result alone does not prove
    // that a copy exists.
    EXPECT_EQ(AppPaths::CopyToWorkAudio(missing), missing);
}

TEST_F(AppPathsTest, ReplaceFileKeepsTheTargetWhenNotOverwriting) {
    const QString source = WriteFile(QStringLiteral("new.zrlp3"), QByteArray("new"));
    const QString target = WriteFile(QStringLiteral("old.zrlp3"), QByteArray("old"));
    EXPECT_FALSE(AppPaths::ReplaceFile(source, target, false));
    EXPECT_TRUE(QFileInfo::exists(source));

    EXPECT_TRUE(AppPaths::ReplaceFile(source, target, true));
    // A successful replacement moves the source: its content is now at the target and the old path
    // is gone.
    EXPECT_FALSE(QFileInfo::exists(source));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("new"));
}

TEST_F(AppPathsTest, FailedOverwriteLeavesTheOldTargetInPlace) {
    const QString target = WriteFile(QStringLiteral("old.zrlp3"), QByteArray("old"));
    // Even with overwriting allowed, the old target may not be deleted before the new file is
    // known to be there; otherwise a missing source would cost the user the existing project.
    EXPECT_FALSE(AppPaths::ReplaceFile(QStringLiteral("/nonexistent/new.zrlp3"), target, true));
    EXPECT_TRUE(QFileInfo::exists(target));
}
