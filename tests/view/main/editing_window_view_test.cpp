#include <gtest/gtest.h>

#include <QDir>
#include <QDockWidget>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QTimeEdit>

#include <memory>

#include "center/user_work_center.h"
#include "view/main/create_main_window.h"
#include "view/main/internal/top_tool_bar_form.h"
#include "view/main/top_tool_bar.h"
#include "view/main/window_fixture.h"
#include "view/track/item/base_pattern_item.h"
#include "view/track/track_area.h"
#include "view/track/track_state.h"
#include "view/track/track_widget.h"
#include "works/bean/audio_pattern.h"
#include "works/bean/audio_track.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"
#include "support/test_pictures.h"

namespace zerlin::test {
namespace {

/// How far a pixel is from a colour, per channel at most.
int Distance(const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The editing window over a small work, as a person first sees it: a singing track with notes
// and an audio track with a short clip, a stored 1200 x 1000 geometry. The picture is kept as a
// test artifact (editing_window.png in the test's folder).
class EditingWindowViewTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        StoreGeometry(1200, 1000);
        work = std::make_shared<Work>();
        work->AddTempo(0, 120);
        work->AddBeat(0, 4, 4);
        work->AddTone(0, QStringLiteral("C"));
        work->set_duration(1920 * 16);
        voice = std::make_shared<SingTrack>(QStringLiteral("#E86A33"), QStringLiteral("singer-a"));
        melody = std::make_shared<SingPattern>(QStringLiteral("melody"), 1920, 7680, 0, 7680);
        for (int n = 0; n < 8; ++n) {
            melody->AddNote(std::make_shared<Note>(n * 960, 480, 60 + n));
        }
        voice->AddPattern(melody);
        work->AddTrack(voice);
        backing = std::make_shared<AudioTrack>();
        backing->set_color(QStringLiteral("#33C26B"));
        clip = std::make_shared<AudioPattern>(QStringLiteral("/tmp/none.wav"), QStringLiteral("clip"), 0, 3840, 0,
                                              3840);
        clip->set_real_dur_seconds(2.0);
        clip->set_play_dur_seconds(2.0);
        backing->AddPattern(clip);
        work->AddTrack(backing);
    }
    /// The item's middle, a few pixels above its bottom edge, in window coordinates.
    QPoint ProbeOf(const std::shared_ptr<Pattern>& pattern) const {
        BasePatternItem* item = window->track_area()->GetState()->FindPatternItem(pattern);
        EXPECT_NE(item, nullptr);
        if (item == nullptr) {
            return {};
        }
        TrackWidget* view = window->track_area()->GetView();
        const QRectF box = item->sceneBoundingRect();
        const QPoint in_view = view->mapFromScene(QPointF(box.left() + 6, box.bottom() - 7));
        return view->viewport()->mapTo(window.get(), in_view);
    }

    std::shared_ptr<Work> work;
    std::shared_ptr<SingTrack> voice;
    std::shared_ptr<SingPattern> melody;
    std::shared_ptr<AudioTrack> backing;
    std::shared_ptr<AudioPattern> clip;
};

TEST_F(EditingWindowViewTest, OpenedWorkShowsItsPatternsThePianoDockAndTheSongFields) {
    Build();
    window->ShowCreateWindow();
    UserWorkCenter::GetInstance()->SetCurrentWork(7, work);
    emit UserWorkCenter::GetInstance()->SnOpenWorkSuccessByWorkCenter(7, work, false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::qWait(50);

    const QImage shot = window->grab().toImage();
    zerlin::test::KeepTestPicture(shot, QStringLiteral("editing_window.png"));
    ASSERT_EQ(shot.height(), 1000);

    const QPoint sung = ProbeOf(melody);
    const QPoint audio = ProbeOf(clip);
    ASSERT_TRUE(shot.rect().contains(sung));
    ASSERT_TRUE(shot.rect().contains(audio));
    // Items are painted at 0.8 opacity over the dark lane.
    EXPECT_LT(Distance(shot.pixelColor(sung), QColor(QStringLiteral("#E86A33"))), 60) << shot.pixelColor(sung).name().toStdString();
    EXPECT_LT(Distance(shot.pixelColor(audio), QColor(QStringLiteral("#33C26B"))), 60) << shot.pixelColor(audio).name().toStdString();

    // The piano dock takes at most two thirds of the height and leaves the arrangement its room;
    // the arrangement ends where the dock begins.
    QDockWidget* piano = window->piano_dock();
    EXPECT_LE(piano->height(), 666);
    EXPECT_GE(window->centralWidget()->height(), CreateMainWindow::kMinArrangementHeight - 6);
    const QPoint dock_top = piano->mapTo(window.get(), QPoint(0, 0));
    EXPECT_LT(window->track_area()->mapTo(window.get(), QPoint(0, window->track_area()->height())).y(),
              dock_top.y() + 2);
    EXPECT_NE(shot.pixelColor(piano->width() / 2, dock_top.y() + piano->height() / 2),
              shot.pixelColor(sung));

    const TopToolBarForm& bar = window->top_tool_bar()->form();
    EXPECT_EQ(bar.beat_control->text(), QStringLiteral("001 | 00"));
    EXPECT_EQ(bar.bpm_edit->text(), QStringLiteral("120.0"));
    EXPECT_TRUE(bar.bpm_edit->isVisible());
    EXPECT_TRUE(bar.beat_control->isVisible());
}

}  // namespace
}  // namespace zerlin::test
