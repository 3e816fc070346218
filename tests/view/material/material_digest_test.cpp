// The digests of many material files computed at once on the thread pool: every file is judged
// as hashing it alone would judge it, and a file changed afterwards is not hidden by the cache.
#include <QFile>
#include <gtest/gtest.h>

#include "view/material/material_files.h"
#include "view/material/material_test_support.h"

namespace zerlin {
namespace {

using testing::MakeMaterial;
using testing::MaterialTestEnv;
using testing::WriteDownloaded;
using testing::WriteFile;

TEST(MaterialDigestsTest, FilesHashedTogetherAreJudgedOneByOne) {
    MaterialTestEnv env;
    QList<std::shared_ptr<MaterialData>> materials;
    QList<bool> expected;
    for (int i = 0; i < 40; ++i) {
        const bool flow = i % 4 == 3;
        auto m = MakeMaterial({.type = flow ? QStringLiteral("flow") : QStringLiteral("beat"),
                               .title = QStringLiteral("m%1").arg(i)});
        // Every fifth is missing, every seventh truncated, a flow's sample wrong every eleventh.
        bool downloaded = false;
        if (i % 5 != 0) {
            WriteDownloaded(*m);
            downloaded = true;
            if (i % 7 == 0) {
                WriteFile(MaterialFiles::MainPath(*m), "main:");
                downloaded = false;
            }
            if (flow && i % 11 == 0) {
                WriteFile(MaterialFiles::AuditionPath(*m), "sample:other");
                downloaded = false;
            }
        }
        materials.append(m);
        expected.append(downloaded);
    }
    // The same material twice, and a null entry, are taken in stride.
    materials.append(materials.first());
    expected.append(expected.first());
    materials.append(nullptr);

    MaterialFiles::CacheDigests(materials);
    for (int i = 0; i < materials.size(); ++i) {
        if (materials[i] != nullptr) {
            EXPECT_EQ(MaterialFiles::IsDownloaded(*materials[i]), expected[i]) << i;
        }
    }

    // Changed after hashing: a cached digest must not vouch for the new content.
    WriteFile(MaterialFiles::MainPath(*materials[1]), "main:m1 and more");
    MaterialFiles::CacheDigests(materials);
    EXPECT_FALSE(MaterialFiles::IsDownloaded(*materials[1]));
    WriteDownloaded(*materials[1]);
    EXPECT_TRUE(MaterialFiles::IsDownloaded(*materials[1]));
}

}  // namespace
}  // namespace zerlin
