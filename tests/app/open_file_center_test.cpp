#include "app/open_file_center.h"

#include <gtest/gtest.h>

#include <QDir>

#include "isolated_user.h"

using zerlin::OpenFileCenter;

namespace {

TEST(OpenFileCenterTest, HoldsOneUtf8PathInTheLogFolderAndForgetsItOnDelete) {
    IsolatedUser user;
    OpenFileCenter center;
    EXPECT_EQ(center.FileName(), QDir(user.DataRoot()).filePath(QStringLiteral("log_file")) + QDir::separator() +
                                     QStringLiteral("temp_open_file"));
    EXPECT_FALSE(center.FileExists());
    EXPECT_TRUE(center.ReadFilePath().isEmpty());

    const QString first = QStringLiteral("/home/u/歌曲 one.zrlp3");
    const QString second = QStringLiteral("/b.zrlp3");
    ASSERT_TRUE(center.WriteFilePath(first));
    ASSERT_TRUE(center.WriteFilePath(second));  // shorter: nothing of the first may remain
    EXPECT_TRUE(center.FileExists());
    EXPECT_EQ(center.ReadFilePath(), second);

    QFile raw(center.FileName());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_EQ(raw.readAll(), second.toUtf8());  // no line end, no other data
    raw.close();

    // A second object (the other process) sees what this one wrote.
    OpenFileCenter other;
    EXPECT_EQ(other.ReadFilePath(), second);

    center.DeleteFile();
    EXPECT_FALSE(center.FileExists());
    EXPECT_TRUE(QDir(user.DataRoot() + QStringLiteral("/log_file")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

}  // namespace
