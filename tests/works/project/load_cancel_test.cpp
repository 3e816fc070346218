// A load whose caller gives up (a quitting application) stops at the next step instead of
// reading the whole work.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"
#include "works/project/project_file_manager.h"

namespace zerlin {
namespace {

constexpr int kTracks = 8;
constexpr int kPatternsPerTrack = 4;

QString SaveWorkOfManyPatterns(const QTemporaryDir& dir) {
    auto work = std::make_shared<Work>();
    work->AddTempo(0, 120.0f);
    work->AddBeat(0, 4, 4);
    for (int t = 0; t < kTracks; ++t) {
        auto track = std::make_shared<SingTrack>(QStringLiteral("#50B9FA"), QStringLiteral("singer"));
        for (int p = 0; p < kPatternsPerTrack; ++p) {
            track->AddPattern(std::make_shared<SingPattern>(p * 1920, 1920));
        }
        work->AddTrack(track);
    }
    const QString path = dir.filePath(QStringLiteral("many.zrlp3"));
    EXPECT_TRUE(ProjectFileManager::SaveProject(work, path));
    return path;
}

TEST(LoadCancelTest, ANativeLoadStopsAtTheFirstStepAfterItIsCancelled) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = SaveWorkOfManyPatterns(dir);

    // Uncancelled, the load asks at every step and loads the whole work.
    int steps = 0;
    ProjectFileManager whole;
    whole.set_cancel_check([&steps] {
        ++steps;
        return false;
    });
    WorksParseError error(-1);
    const auto work = whole.OpenProject(path, &error);
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(error.code(), 0);
    EXPECT_EQ(work->GetAllSingPatterns().size(), kTracks * kPatternsPerTrack);
    // One ask per track and per pattern at least.
    const int all_steps = steps;
    ASSERT_GE(all_steps, kTracks * (kPatternsPerTrack + 1));

    // Cancelled before the file is read, once it is read, mid-way through the patterns, and
    // before the migration: no further step is taken.
    for (const int cancel_at : {1, 2, all_steps / 2, all_steps}) {
        int asked = 0;
        ProjectFileManager manager;
        manager.set_cancel_check([&asked, cancel_at] { return ++asked >= cancel_at; });
        WorksParseError failure(-1);
        EXPECT_EQ(manager.OpenProject(path, &failure), nullptr) << cancel_at;
        EXPECT_EQ(failure.code(), WorksParseError::kUnknown) << cancel_at;
        EXPECT_EQ(asked, cancel_at);
    }
}

TEST(LoadCancelTest, OtherReadersAreNotStartedOnceCancelled) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"score.json", "score.txt", "old.zrlp"}) {
        const QString path = dir.filePath(QLatin1String(name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
        file.close();
        ProjectFileManager manager;
        manager.set_cancel_check([] { return true; });
        WorksParseError error(-1);
        EXPECT_EQ(manager.OpenProject(path, &error), nullptr) << name;
        EXPECT_EQ(error.code(), WorksParseError::kUnknown) << name;
    }
}

}  // namespace
}  // namespace zerlin
