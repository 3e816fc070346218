// The singing-method switch and the copy it keeps change the model outside any undo command while
// a rendering thread reads the same work under the shared lock. Run under ThreadSanitizer by
// `make tsan`: the switch used to write the method, the edited pitch and the new track unlocked.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <utility>

#include "util/singleton.h"
#include "view/dialog/sing_method_dialog.h"
#include "view/piano/piano_area_fixture.h"
#include "view/track/track_area.h"
#include "view/widget/zl_toast.h"
#include "works/bean/ai_singer.h"
#include "works/bean/pattern_track.h"
#include "works/bean/singer_list.h"
#include "works/bean/singing_method.h"
#include "works/bean/work_limits.h"
#include "works/project/project_file_manager.h"

namespace zerlin::test {
namespace {

// Keeps the reads from being dropped.
volatile double sink = 0;

class KeepCopyLockTest : public PianoAreaFixture {
protected:
    void SetUp() override {
        PianoAreaFixture::SetUp();
        auto singer = std::make_shared<AISinger>();
        singer->set_id(QStringLiteral("singer-with-methods"));
        for (const char* id : {"m-soft", "m-bright"}) {
            auto method = std::make_shared<SingingMethod>();
            method->set_id(QString::fromLatin1(id));
            method->set_name(QString::fromLatin1(id));
            singer->AddSingingMethod(method);
        }
        SingerList::GetInstance()->Append(singer);
        sung = std::make_shared<SingTrack>(QStringLiteral("#50B9FA"), singer->id());
        sung_pattern = std::make_shared<SingPattern>(QStringLiteral("M"), 0, 3840, 0, 3840);
        sung_pattern->set_sing_method_id(QStringLiteral("m-soft"));
        sung->AddPattern(sung_pattern);
        work->AddTrack(sung);
        AddNote(sung_pattern, 480, 480, 60);
        // The arrangement takes the kept copy in.
        arrangement = std::make_unique<TrackArea>(*CurrentDocument());
        arrangement->InitView();
        arrangement->InitData();
        Open(sung, sung_pattern);
    }
    void TearDown() override {
        arrangement.reset();
        // Gone before the application, which its window needs.
        Singleton<ZLToast>::DestroyInstance();
        PianoAreaFixture::TearDown();
    }

    /// Switches to `id` through the menu, keeping a copy, as a user confirms the question.
    void SwitchKeepingACopy(const QString& id) {
        QTimer::singleShot(0, bar(), [] {
            auto* dialog = qobject_cast<SingMethodDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->keep_copy_button()->setChecked(true);
            dialog->confirm_button()->click();
        });
        for (QAction* action : Find("sing_method")->menu()->actions()) {
            if (action->data().toString() == id) {
                action->trigger();
                return;
            }
        }
        FAIL() << "no method " << id.toStdString();
    }

    std::shared_ptr<SingTrack> sung;
    std::shared_ptr<SingPattern> sung_pattern;
    std::unique_ptr<TrackArea> arrangement;
};

TEST_F(KeepCopyLockTest, SwitchesAndKeptCopiesWhileARenderWalksTheTracks) {
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread renderer([&] {
        double seen = 0;
        while (!stop) {
            // What the rendering handlers read of every singing pattern, under the shared lock.
            std::shared_lock lock(work->model_mutex());
            for (int t = 0; t < work->GetTrackCount(); ++t) {
                const auto holder = std::dynamic_pointer_cast<PatternTrack>(work->GetTrack(t));
                if (!holder) {
                    continue;
                }
                seen += holder->engine_track_id();
                for (int p = 0; p < holder->GetPatternCount(); ++p) {
                    const auto sing = std::dynamic_pointer_cast<const SingPattern>(holder->GetPattern(p));
                    if (!sing) {
                        continue;
                    }
                    seen += sing->sing_method_id().size() + sing->pattern_id().engine_pattern_id();
                    for (const float value : sing->GetCurve(0)) {
                        seen += value;
                    }
                    for (int n = 0; n < sing->GetNoteCount(); ++n) {
                        seen += sing->GetNote(n)->state();
                    }
                    seen += work->GetRenderedCurveValue(sing->pattern_id(), 0, 10);
                }
            }
            ++reads;
        }
        sink = seen;
    });
    const QString methods[] = {QStringLiteral("m-bright"), QStringLiteral("m-soft")};
    for (int i = 0; i < 6 || reads < 20; ++i) {
        SwitchKeepingACopy(methods[i % 2]);
        ASSERT_EQ(sung_pattern->sing_method_id(), methods[i % 2]);
        if (i >= 20) {
            break;
        }
    }
    stop = true;
    renderer.join();
    EXPECT_GE(work->GetTrackCount(), 8);  // the fixture's two and six kept copies at least
    EXPECT_GT(reads, 0);
}

// At the track limit the kept copy made a track past it: the work no longer saved, nor its backup.
TEST_F(KeepCopyLockTest, AtTheTrackLimitTheSwitchAppliesAndTheCopyIsRefused) {
    // Tracks with a pattern each, so that the saved file holds every one of them.
    while (work->GetTrackCount() < kMaxTrackCount) {
        auto filler = std::make_shared<SingTrack>(QStringLiteral("#FEC37D"), sung->singer_id());
        filler->AddPattern(std::make_shared<SingPattern>(0, 480));
        work->AddTrack(filler);
    }
    SwitchKeepingACopy(QStringLiteral("m-bright"));
    EXPECT_EQ(sung_pattern->sing_method_id(), QStringLiteral("m-bright"));
    EXPECT_EQ(work->GetTrackCount(), kMaxTrackCount);
    EXPECT_EQ(ZLToast::GetInstance()->CurrentText(), QStringLiteral("超出最大轨道限制"));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("full.zrlp3"));
    ASSERT_TRUE(ProjectFileManager::SaveProject(work, path));
    WorksParseError error(0);
    const auto reopened = ProjectFileManager().OpenProject(path, &error);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(error.code(), WorksParseError::kNoError);
    EXPECT_EQ(reopened->GetTrackCount(), kMaxTrackCount);
}

}  // namespace
}  // namespace zerlin::test
