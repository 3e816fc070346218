// Saves whose bytes do not reach the disk must fail and leave the previous file as it was.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <thread>

#include "works/bean/work.h"
#include "works/project/internal/atomic_file.h"
#include "works/project/project_file_manager.h"
#include "zerlin_model.pb.h"

namespace zerlin {
namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

proto::AppModel ModelWithMarks(int count) {
    proto::AppModel model;
    model.set_version(ProjectFileManager::kModelVersion);
    model.add_tempo_list()->set_tempo(12000);
    for (int i = 0; i < count; ++i) {
        auto* mark = model.add_mark_list();
        mark->set_pos(i);
        mark->set_mark("mark");
    }
    return model;
}

// The real calls, except that the chosen one fails with EIO. Partial writes come in small
// pieces, so the write loop is exercised too.
enum class Failing { kNothing, kWrite, kFsync, kClose, kRename };
Failing failing = Failing::kNothing;

FileCalls FaultyCalls() {
    FileCalls calls = SystemFileCalls();
    calls.write = [](int fd, const void* data, size_t size) -> ssize_t {
        if (failing == Failing::kWrite) {
            errno = EIO;
            return -1;
        }
        return SystemFileCalls().write(fd, data, size < 1000 ? size : 1000);
    };
    calls.fsync = [](int fd) {
        if (failing == Failing::kFsync) {
            errno = EIO;
            return -1;
        }
        return SystemFileCalls().fsync(fd);
    };
    calls.close = [](int fd) {
        const int closed = SystemFileCalls().close(fd);  // the descriptor is gone either way
        if (failing == Failing::kClose) {
            errno = EIO;
            return -1;
        }
        return closed;
    };
    calls.rename = [](const char* from, const char* to) {
        if (failing == Failing::kRename) {
            errno = EIO;
            return -1;
        }
        return SystemFileCalls().rename(from, to);
    };
    return calls;
}

struct FaultCase {
    const char* name;
    Failing step;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class AtomicSaveFaultTest : public ::testing::TestWithParam<FaultCase> {
protected:
    void TearDown() override { failing = Failing::kNothing; }
};

TEST_P(AtomicSaveFaultTest, FailedStepKeepsThePreviousFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("song.zrlp3"));
    ASSERT_TRUE(ProjectFileManager::SaveModel(ModelWithMarks(3), path));
    const QByteArray previous = ReadAll(path);

    failing = GetParam().step;
    const FileCalls calls = FaultyCalls();
    QString error;
    EXPECT_FALSE(WriteModelFile(ModelWithMarks(5000), path, calls, &error));
    EXPECT_TRUE(error.contains(qt_error_string(EIO))) << error.toStdString();
    EXPECT_EQ(ReadAll(path), previous);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("song.zrlp3")});

    failing = Failing::kNothing;
    EXPECT_TRUE(WriteModelFile(ModelWithMarks(5000), path, calls, &error));
    proto::AppModel saved;
    ASSERT_TRUE(saved.ParseFromString(ReadAll(path).toStdString()));
    EXPECT_EQ(saved.mark_list_size(), 5000);
}

INSTANTIATE_TEST_SUITE_P(Steps, AtomicSaveFaultTest,
                         ::testing::Values(FaultCase{"Write", Failing::kWrite}, FaultCase{"Fsync", Failing::kFsync},
                                           FaultCase{"Close", Failing::kClose},
                                           FaultCase{"Rename", Failing::kRename}),
                         [](const auto& info) { return info.param.name; });

TEST(AtomicSaveTest, SavedModelOpensAndKeepsThePreviousPermissions) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("private.zrlp3"));
    ASSERT_TRUE(ProjectFileManager::SaveModel(ModelWithMarks(1), path));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);

    ASSERT_TRUE(ProjectFileManager::SaveModel(ModelWithMarks(2), path));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    WorksParseError error(-1);
    const auto work = ProjectFileManager().OpenProject(path, &error);
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->GetMarkCount(), 2);

    EXPECT_FALSE(ProjectFileManager::SaveModel(ModelWithMarks(1), dir.filePath(QStringLiteral("no/folder.zrlp3"))));
}

// A write-protected file was replaced by the rename like any other; a save into a folder that
// takes no file failed without saying why.
TEST(AtomicSaveTest, ProtectedFilesAndReadOnlyFoldersAreLeftAsTheyWereAndSaid) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("kept.zrlp3"));
    ASSERT_TRUE(ProjectFileManager::SaveModel(ModelWithMarks(1), path));
    const QByteArray previous = ReadAll(path);
    auto work = std::make_shared<Work>();
    work->AddTempo(0, 120.0f);

    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    SaveFailure failure = SaveFailure::kNone;
    EXPECT_FALSE(ProjectFileManager::SaveProject(work, path, &failure));
    EXPECT_EQ(failure, SaveFailure::kProtectedFile);
    EXPECT_EQ(ReadAll(path), previous);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.zrlp3")});
    // Through a link to it, too.
    const QString link = dir.filePath(QStringLiteral("link.zrlp3"));
    ASSERT_TRUE(QFile::link(path, link));
    EXPECT_FALSE(ProjectFileManager::SaveProject(work, link, &failure));
    EXPECT_EQ(failure, SaveFailure::kProtectedFile);
    EXPECT_EQ(ReadAll(path), previous);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    QFile::remove(link);

    // A folder without write permission: root ignores the mode, so a child without root saves.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
    const auto save_into_read_only = [&] {
        SaveFailure why = SaveFailure::kNone;
        const bool saved = ProjectFileManager::SaveProject(work, path, &why);
        return !saved && why == SaveFailure::kReadOnlyFolder && ReadAll(path) == previous;
    };
    if (::geteuid() != 0) {
        EXPECT_TRUE(save_into_read_only());
    } else {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);  // only the folder stands in the way
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const bool dropped = ::setresgid(65534, 65534, 65534) == 0 && ::setresuid(65534, 65534, 65534) == 0;
            ::_exit(!dropped ? 2 : save_into_read_only() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save did not fail as a read-only folder, 2: root stayed";
    }
    ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
    EXPECT_EQ(ReadAll(path), previous);
}

// A save killed part way leaves its hidden temporary file; the next save into that folder removes
// such leftovers of earlier runs, and nothing else.
TEST(AtomicSaveTest, FirstSaveIntoAFolderRemovesTemporariesLeftByEarlierRuns) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDateTime hour_ago = QDateTime::currentDateTime().addSecs(-3600);
    auto make = [&](const QString& name, const QDateTime& written) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("partial");
        ASSERT_TRUE(file.flush());  // a later write would move the time again
        ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
    };
    const QStringList removed = {".song.zrlp3.abc123.tmp", ".other work.zrlp3.z.tmp", ".1532.zrlp3.1wz0k9q.tmp"};
    for (const QString& name : removed) {
        make(name, hour_ago);
    }
    const QStringList kept = {
        ".song.zrlp3.k9.tmp",        // written after this process started: maybe a save under way
        ".notes.txt.abc.tmp",        // not a project file
        "song.zrlp3.abc.tmp",        // not hidden
        ".song.zrlp3.ABC.tmp",       // not our number
        ".song.zrlp3.abcdefgh.tmp",  // longer than our number
        ".song.zrlp3.tmp",
        ".song.zrlp3.abc.tmp\n",    // not our name, whatever it ends with
        "other.zrlp3",
    };
    make(kept.at(0), QDateTime::currentDateTime());
    for (qsizetype i = 1; i < kept.size(); ++i) {
        make(kept.at(i), hour_ago);
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(".folder.zrlp3.abc.tmp"));
    ASSERT_TRUE(QFile::link(dir.filePath("other.zrlp3"), dir.filePath(".link.zrlp3.abc.tmp")));

    ASSERT_TRUE(ProjectFileManager::SaveModel(ModelWithMarks(1), dir.filePath("song.zrlp3")));

    QStringList expected = kept;
    expected << ".folder.zrlp3.abc.tmp" << ".link.zrlp3.abc.tmp" << "song.zrlp3";
    expected.sort();
    QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left.sort();
    EXPECT_EQ(left.join(" | ").toStdString(), expected.join(" | ").toStdString());
}

// The works centre builds the model where the work is edited and writes it from a pool thread;
// the write touches nothing of the work, so editing may go on meanwhile (run under TSan too).
TEST(AtomicSaveTest, ModelIsWrittenOnAnotherThreadWhileTheWorkIsEdited) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto work = std::make_shared<Work>();
    work->AddTempo(0, 120.0f);
    work->AddMark(0, QStringLiteral("first"));
    proto::AppModel model;
    ProjectFileManager::WorkToModel(work, "song.zrlp3", &model);

    const QString path = dir.filePath(QStringLiteral("song.zrlp3"));
    bool saved = false;
    std::thread writer([&] { saved = ProjectFileManager::SaveModel(model, path); });
    for (int i = 1; i < 200; ++i) {
        work->AddMark(i, QStringLiteral("edit"));
    }
    writer.join();

    ASSERT_TRUE(saved);
    const auto reopened = ProjectFileManager().OpenProject(path, nullptr);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->GetMarkCount(), 1);
}

}  // namespace
}  // namespace zerlin
