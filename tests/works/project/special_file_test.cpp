// What lies under a path handed to a reader may be anything: a device that never ends, a FIFO
// no one writes, a link to either. Every reader used to trust the size of such a file (0) and
// read it for ever; std::bad_alloc ended the editor.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <utility>

#include "util/regular_file.h"
#include "works/bean/work.h"
#include "works/project/project_file_manager.h"
#include "works/project/works_parse_error.h"

namespace zerlin {
namespace {

class SpecialFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        fifo_ = dir_.filePath(QStringLiteral("pipe"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo_).constData(), 0600), 0);
    }

    // A name with the reader's suffix for each kind of special file.
    QStringList PathsWithSuffix(const QString& suffix) {
        const QString zero_link = dir_.filePath(QStringLiteral("zero") + suffix);
        const QString fifo_named = dir_.filePath(QStringLiteral("fifo") + suffix);
        const QString fifo_link = dir_.filePath(QStringLiteral("fifo-link") + suffix);
        const QString folder = dir_.filePath(QStringLiteral("folder") + suffix);
        QFile::link(QStringLiteral("/dev/zero"), zero_link);
        ::mkfifo(QFile::encodeName(fifo_named).constData(), 0600);
        QFile::link(fifo_, fifo_link);
        QDir().mkpath(folder);
        return {zero_link, fifo_named, fifo_link, folder};
    }

    QTemporaryDir dir_;
    QString fifo_;
};

TEST_F(SpecialFileTest, EveryProjectReaderRefusesAtOnceWhatIsNotARegularFile) {
    for (const char* suffix : {".zrlp3", ".zrlp", ".json", ".txt", ""}) {
        QStringList paths = PathsWithSuffix(QString::fromLatin1(suffix));
        if (*suffix == '\0') {
            paths << QStringLiteral("/dev/zero") << fifo_;
        }
        for (const QString& path : paths) {
            WorksParseError error(-1);
            // Refused by what the file is, before it is opened: opening a FIFO no one writes would
            // block for ever, and reading /dev/zero would end in bad_alloc.
            EXPECT_EQ(ProjectFileManager().OpenProject(path, &error), nullptr) << path.toStdString();
            EXPECT_EQ(error.code(), WorksParseError::kFileOpenFailed) << path.toStdString();
            EXPECT_EQ(error.detail(), WorksParseError::Detail::kNotRegularFile) << path.toStdString();
            EXPECT_EQ(ProjectFileManager::GetErrorReason(error), QStringLiteral("不是普通文件"));
        }
    }
}

TEST(RegularFileTest, ReadsAtMostOneBytePastItsBound) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ten"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0123456789");
    file.close();
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(path, link));

    struct Case {
        QString path;
        qint64 bound;
        FileReadStatus status;
        QByteArray bytes;
    };
    const Case cases[] = {
        {path, 10, FileReadStatus::kOk, "0123456789"},
        {link, 10, FileReadStatus::kOk, "0123456789"},  // a link to a regular file is one
        {path, 9, FileReadStatus::kTooLarge, {}},
        {dir.filePath(QStringLiteral("missing")), 10, FileReadStatus::kNotFound, {}},
        {QString(), 10, FileReadStatus::kNotFound, {}},
        {QStringLiteral("/dev/zero"), 1 << 20, FileReadStatus::kNotRegular, {}},
        {dir.path(), 10, FileReadStatus::kNotRegular, {}},
    };
    for (const Case& c : cases) {
        QByteArray bytes = "stale";
        EXPECT_EQ(ReadRegularFile(c.path, c.bound, &bytes), c.status) << c.path.toStdString();
        EXPECT_EQ(bytes, c.bytes) << c.path.toStdString();
    }
}

// The native loader counts a file before it reads it; a file written to in between is counted again.
TEST(RegularFileTest, TellsWhetherTheFileWasWrittenToSinceItWasOpened) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("grows"));
    QFile writer(path);
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    ASSERT_EQ(writer.write("0123456789"), 10);

    RegularFile opened = RegularFile::Open(path);
    ASSERT_TRUE(opened.ok());
    RegularFile moved = std::move(opened);  // what was seen at the open goes with the descriptor
    EXPECT_FALSE(moved.ChangedSinceOpened());
    ASSERT_EQ(writer.write("more"), 4);
    EXPECT_TRUE(moved.ChangedSinceOpened());
}

}  // namespace
}  // namespace zerlin
