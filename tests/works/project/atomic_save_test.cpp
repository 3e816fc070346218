// Saves whose bytes do not reach the disk must fail and leave the previous file as it was.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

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
