/*
 * Checks how a material's title and digests turn into files on disk: which name a title gives,
 * which folder the file lands in, and when a material counts as downloaded. The first two tests
 * only build names and paths, while the last one writes, truncates and removes files and asks
 * again after each change. Each test opens a MaterialTestEnv before it asks for a path or writes a
 * file.
 */
#include "view/material/material_files.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "util/app_paths.h"
#include "view/material/material_test_support.h"

namespace zerlin {
namespace {

using testing::MakeMaterial;
using testing::MaterialSpec;
using testing::MaterialTestEnv;
using testing::WriteDownloaded;
using testing::WriteFile;

TEST(MaterialFilesTest, TitlesBecomeOneFileNameInsideTheirFolder) {
    MaterialTestEnv env;
    struct Case {
        const char* title;
        const char* name;  // the file name in the folder, suffix ".wav" added
    };
    // In these cases separators, the colon and control characters turn into "_" one for one, while
    // dots and Chinese letters stay. The title c:\x has two such characters in a row and becomes
    // "c__x". A title of ".." ends as "...wav": with the suffix added the name no longer consists
    // of dots alone.
    const Case cases[] = {
        {"Loop 120", "Loop 120.wav"},
        {"a/b", "a_b.wav"},
        {"../../etc/passwd", ".._.._etc_passwd.wav"},
        {"..", "...wav"},
        {"c:\\x", "c__x.wav"},
        {"bell\x07tab\tend", "bell_tab_end.wav"},
        {"鼓点/说唱", "鼓点_说唱.wav"},
    };
    const QString folder = QDir(AppPaths::MaterialBgmDir()).absolutePath();
    for (const Case& c : cases) {
        auto m = MakeMaterial({.title = QString::fromUtf8(c.title)});
        const QString path = MaterialFiles::MainPath(*m);
        EXPECT_EQ(QFileInfo(path).absolutePath(), folder) << c.title;
        EXPECT_EQ(QFileInfo(path).fileName(), QString::fromUtf8(c.name)) << c.title;
    }
}

TEST(MaterialFilesTest, NamesOfOnlyDotsAndAddressSuffixesStayInside) {
    MaterialTestEnv env;
    EXPECT_EQ(MaterialFiles::SafeFileName(QStringLiteral("..")), QStringLiteral("_"));
    EXPECT_EQ(MaterialFiles::SafeFileName(QStringLiteral(".")), QStringLiteral("_"));
    EXPECT_EQ(MaterialFiles::SafeFileName(QString()), QStringLiteral("_"));
    EXPECT_LE(MaterialFiles::SafeFileName(QString(500, QLatin1Char('x'))).size(), 80);
    // An address without a "." in its path takes its suffix from the host: "/" must not survive.
    const QString path = MaterialFiles::FileIn(AppPaths::MaterialBgmDir(), QStringLiteral(".."),
                                               QStringLiteral("https://cdn.test/../../x"));
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(AppPaths::MaterialBgmDir()).absolutePath());
}

TEST(MaterialFilesTest, DownloadedOnlyWhenEveryFileMatchesItsDigest) {
    MaterialTestEnv env;
    auto beat = MakeMaterial({.title = QStringLiteral("B")});
    auto flow = MakeMaterial({.type = QStringLiteral("flow"), .title = QStringLiteral("F")});
    EXPECT_FALSE(MaterialFiles::IsDownloaded(*beat));
    WriteDownloaded(*beat);
    WriteDownloaded(*flow);
    EXPECT_TRUE(MaterialFiles::IsDownloaded(*beat));
    EXPECT_TRUE(MaterialFiles::IsDownloaded(*flow));
    EXPECT_TRUE(MaterialFiles::MainPath(*flow).startsWith(AppPaths::MaterialBeatDir()));
    EXPECT_TRUE(MaterialFiles::PreviewPath(*flow).startsWith(AppPaths::MaterialAuditionDir()));

    // Truncated on disk after a first check: the cached digest must not hide it.
    WriteFile(MaterialFiles::MainPath(*beat), "main:");
    EXPECT_FALSE(MaterialFiles::IsDownloaded(*beat));
    // Only the sample goes and the flow's main file stays intact, so one missing file of the two
    // is enough to fail the check.
    QFile::remove(MaterialFiles::AuditionPath(*flow));
    EXPECT_FALSE(MaterialFiles::IsDownloaded(*flow));
    // The digest is compared as given: upper case does not match.
    WriteDownloaded(*beat);
    beat->set_md5(beat->md5().toUpper());
    EXPECT_FALSE(MaterialFiles::IsDownloaded(*beat));
}

}  // namespace
}  // namespace zerlin
