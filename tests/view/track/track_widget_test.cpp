/*
 * Drives the arrangement with mouse presses, focus events and emitted service signals, then reads
 * what came of them in the work, the selection, the undo stack and the toast. The first tests act
 * on the view that the fixture already holds. The later ones put a TrackArea on the current
 * document and speak to it through singletons such as TrackModuleService, so the area has to exist
 * before a signal is emitted. Each result is checked right after its emit, with no event loop run
 * in between, so the handlers have to finish within the emit.
 */
#include <QFocusEvent>
#include <QSignalSpy>
#include <QTest>

#include "app/isolated_user.h"
#include "app/services/piano_module_service.h"
#include "app/services/track_module_service.h"
#include "center/user_work_center.h"
#include "document/document.h"
#include "view/editor/scaled_x_axis.h"
#include "view/editor/zl_track_hor_scroll_bar.h"
#include "view/track/control/control_area_height.h"
#include "view/track/item/base_pattern_item.h"
#include "view/track/track_area.h"
#include "view/track/track_fixture.h"
#include "works/bean/note.h"
#include "works/bean/work_limits.h"

namespace zerlin::test {
namespace {

using TrackWidgetTest = TrackFixture;

TEST_F(TrackWidgetTest, MouseDoesNothingWhileTheTransportForbidsEdits) {
    scene()->clearSelection();
    AudioControl::GetInstance()->RequestParams(false);  // a parameter request waits for its reply
    ASSERT_FALSE(AudioControl::GetInstance()->CanOperate());
    // The same click is made again further down and does select pattern_a, so the point is known
    // to hit the pattern. Nothing selected here therefore means that the click was refused, not
    // that it missed.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, ViewAt(4000, 0));
    EXPECT_FALSE(state->FindPatternItem(pattern_a)->isSelected());
    EXPECT_TRUE(state->SelectedTracks().isEmpty());

    // The reply ends the wait: the same click selects.
    emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(WorkRenderingResponseEvent(1));
    ASSERT_TRUE(AudioControl::GetInstance()->CanOperate());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, ViewAt(4000, 0));
    EXPECT_TRUE(state->FindPatternItem(pattern_a)->isSelected());
    EXPECT_EQ(state->SelectedTracks(), QList<int>{0});
}

TEST_F(TrackWidgetTest, FocusMakesPatternsTheClipboardTarget) {
    QFocusEvent in(QEvent::FocusIn);
    // sendEvent delivers the event before it returns and needs no active window, so the
    // clipboard's focus type can be read on the next line.
    QApplication::sendEvent(view.get(), &in);
    EXPECT_EQ(ZLClipBoard::GetInstance()->focus_type(), ZLClipBoard::kFocusPatterns);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(view.get(), &out);
    EXPECT_EQ(ZLClipBoard::GetInstance()->focus_type(), ZLClipBoard::kFocusNone);
}

TEST_F(TrackWidgetTest, NoRubberBandInsideTheLaneBand) {
    IsolatedUser user;
    ModelProvider::GetInstance()->InitLocalProvider();
    ModelProvider::GetInstance()->SetSetting("preferences", "preferences_control_area", true);
    ModelProvider::GetInstance()->SetSetting("preferences", "preferences_tone_track", false);
    // With the control area on and the tone track off the band is 98 high. The two points below
    // rely on it: scene y 60 falls inside the band and y 400 well under it.
    ASSERT_EQ(GetControlAreaHeight(false), 98);
    const QPoint in_band = view->mapFromScene(QPointF(500, 60));
    const QPoint below = view->mapFromScene(QPointF(500, 400));
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, in_band);
    EXPECT_EQ(view->dragMode(), QGraphicsView::NoDrag);
    // The release ends the first press, so the drag mode read after the second press comes from
    // that press alone.
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, in_band);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, below);
    EXPECT_EQ(view->dragMode(), QGraphicsView::RubberBandDrag);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, below);

    ModelProvider::GetInstance()->SetSetting("preferences", "preferences_control_area", false);
    EXPECT_EQ(GetControlAreaHeight(false), 0);
    // The argument true gives the opened height even while the preference is off, where false
    // gives 0.
    EXPECT_EQ(GetControlAreaHeight(true), 98) << "the height it will open to";
}

TEST_F(TrackWidgetTest, DraggingAZoomHandleKeepsTheTickAtThatEdge) {
    auto* bar = view->findChild<ZLTrackHorScrollBar*>();
    ASSERT_NE(bar, nullptr);
    ScaledXAxis* scale = view->GetScaleX();
    scale->set_scale_factor(4.0);
    view->ScrollTickToViewX(4800, 0);
    // The tick is read back from the view instead of being taken as 4800, so whatever the scroll
    // rounded off does not count against the zoom.
    const int left_tick = scale->SceneXToTick(ScaledXAxis::MapViewXToScene(view.get(), 0));

    // The begin signal fixes the factor that the whole drag is measured from, here 4.0. Each later
    // value divides that start: 4.0 / 2.0 = 2.0, then 4.0 / 0.5 = 8.0. Measured from the previous
    // step, the second change would give 2.0 / 0.5 = 4.0.
    emit bar->userAskChangeScaleBegin(BaseScrollbar::AnchorStart);
    emit bar->userAskChangeScale(2.0);
    EXPECT_DOUBLE_EQ(scale->factor(), 2.0);
    // AnchorStart holds the left edge, so the tick at view x 0 may move by no more than 10 while
    // the factor halves.
    EXPECT_NEAR(scale->SceneXToTick(ScaledXAxis::MapViewXToScene(view.get(), 0)), left_tick, 10);
    emit bar->userAskChangeScale(0.5);
    EXPECT_DOUBLE_EQ(scale->factor(), 8.0) << "measured from the factor at the start of the drag";
}

class TrackAreaTest : public TrackFixture {
protected:
    // The base SetUp comes first because the area is built on the current document. The widget
    // gets its size last, once view and data are in place.
    void SetUp() override {
        TrackFixture::SetUp();
        area = std::make_unique<TrackArea>(*CurrentDocument());
        area->InitView();
        area->InitData();
        area->resize(1000, 600);
    }
    // The area was built on the fixture's document, so it is destroyed before the fixture takes
    // its own state down.
    void TearDown() override {
        area.reset();
        TrackFixture::TearDown();
    }
    std::unique_ptr<TrackArea> area;
};

TEST_F(TrackAreaTest, GuideStopRemovesTheGuideTrackWhereverItIsNow) {
    // The fixture's work has three tracks, so the guide track lands at index 3 and makes four.
    emit TrackModuleService::GetInstance()->SnMaterialGuideOp(true);
    ASSERT_EQ(work->GetTrackCount(), 4);
    const auto guide = std::dynamic_pointer_cast<SingTrack>(work->GetTrack(3));
    ASSERT_TRUE(guide && guide->is_rap_track());
    const auto pattern = std::static_pointer_cast<SingPattern>(guide->GetPattern(0));
    ASSERT_EQ(pattern->GetNoteCount(), 5);
    EXPECT_EQ(pattern->GetNote(4)->lyric(), QStringLiteral("五"));
    EXPECT_EQ(pattern->GetNote(4)->start_pos(), 3360);

    // There are now five tracks, with the guide at 3 and the audio track at 4. A stop that took
    // the last track, instead of the one it had started, would remove the audio track.
    area->GetState()->AddNewAudioTrack();  // the guide track is no longer the last one
    emit TrackModuleService::GetInstance()->SnMaterialGuideOp(false);
    ASSERT_EQ(work->GetTrackCount(), 4);
    EXPECT_EQ(work->GetTrackIndex(guide), -1);
    EXPECT_EQ(work->GetTrack(3)->type(), Track::kTypeAudio) << "the track added later stays";

    // Stopping was an undoable step. Undoing it puts the guide back at its old index 3, ahead of
    // the audio track, and not at the end.
    stack()->undo();
    EXPECT_EQ(work->GetTrackIndex(guide), 3) << "undo brings the demonstration track back";
    const int steps = stack()->count();
    // The guide track is in the work again after the undo, yet a second stop pushes nothing: the
    // area no longer links that track to the guide.
    emit TrackModuleService::GetInstance()->SnMaterialGuideOp(false);
    EXPECT_EQ(stack()->count(), steps) << "the guide track is forgotten after its stop";
}

TEST_F(TrackAreaTest, GuideAtTheTrackLimitLeavesOtherTracksAlone) {
    // 29 tracks and the one added below make 30, so the guide would be the 31st.
    FillTracksTo(29);
    auto last = std::make_shared<SingTrack>(QStringLiteral("#FEC37D"), QStringLiteral("singer-x"));
    // An empty pattern on the last track acts as a probe. If a refused start still wrote its
    // demonstration notes to whatever track is last, they would turn up here.
    auto only = std::make_shared<SingPattern>(0, 1920);
    last->AddPattern(only);
    work->AddTrack(last);
    emit TrackModuleService::GetInstance()->SnMaterialGuideOp(true);
    EXPECT_EQ(work->GetTrackCount(), 30);
    EXPECT_EQ(only->GetNoteCount(), 0);
    EXPECT_EQ(ZLToast::GetInstance()->CurrentText(), QStringLiteral("达到轨道上限，无法继续添加"));
    // A stop after a refused start has no guide track to remove, so the count stays at 30 and the
    // undo stack stays empty.
    emit TrackModuleService::GetInstance()->SnMaterialGuideOp(false);
    EXPECT_EQ(work->GetTrackCount(), 30);
    EXPECT_EQ(stack()->count(), 0);
}

TEST_F(TrackAreaTest, RhythmMaterialIsRefusedAtTheTrackLimit) {
    FillTracksTo(30);
    // The import is turned down at thirty tracks, with a different message from the one the guide
    // shows at the same limit.
    emit TrackModuleService::GetInstance()->SnMaterialImportMidiOrAudio(QStringLiteral("/tmp/a.mid"),
                                                                         QStringLiteral("flow"), QString(), 90);
    EXPECT_EQ(ZLToast::GetInstance()->CurrentText(), QStringLiteral("超出最大轨道限制"));
}

TEST_F(TrackAreaTest, OpeningAWorkRebuildsTheSceneAtTheFirstZoom) {
    TrackWidget* arrangement = area->GetView();
    // Any factor other than 1.0 will do here. It makes the reset on opening visible.
    arrangement->GetScaleX()->set_scale_factor(5.0);
    QSignalSpy transport(AudioControl::GetInstance(), &AudioControl::StateChanged);
    // The signal carries the work that is already open, so the scene is built anew for the same
    // patterns. Items left over from an earlier build would push the count of pattern items above
    // 2.
    emit UserWorkCenter::GetInstance()->SnOpenWorkSuccessByWorkCenter(1, work, false);
    EXPECT_DOUBLE_EQ(arrangement->GetScaleX()->factor(), 1.0);
    EXPECT_EQ(area->GetState()->AllPatternItems().size(), 2);
    EXPECT_TRUE(area->GetState()->FindPatternItem(pattern_a)->isSelected());
    // Opening a work tells the transport's listeners once, not once for each part that is rebuilt.
    EXPECT_EQ(transport.size(), 1);
}

TEST_F(TrackAreaTest, MenuRequestsAndSyncedTracksReachTheArrangement) {
    // The two menu requests append to the three tracks in order, singer at 3 and audio at 4, and
    // each makes its own undo step.
    emit TrackModuleService::GetInstance()->SnCreateNewSingerTrackByMenu(false, QString());
    emit TrackModuleService::GetInstance()->SnCreateNewAudioTrackByMenu();
    ASSERT_EQ(work->GetTrackCount(), 5);
    EXPECT_EQ(work->GetTrack(3)->type(), Track::kTypeSing);
    EXPECT_EQ(work->GetTrack(4)->name(), QStringLiteral("音频轨"));
    EXPECT_EQ(stack()->count(), 2);

    // The spy is set after the menu requests, so the one entry it holds belongs to the synced
    // track. Its first argument is the index of that track, 5.
    QSignalSpy listed(area->GetState(), &TrackState::AddSingerToList);
    auto synced = std::make_shared<SingTrack>(QStringLiteral("#FEC37D"), QStringLiteral("singer-s"));
    auto pattern = std::make_shared<SingPattern>(0, 1920);
    synced->AddPattern(pattern);
    emit TrackModuleService::GetInstance()->SnSyncTrack(synced);
    EXPECT_EQ(work->GetTrackIndex(synced), 5);
    EXPECT_EQ(stack()->count(), 2) << "a synced track comes without an undo step";
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().at(0).toInt(), 5);
    EXPECT_NE(area->GetState()->FindPatternItem(pattern), nullptr);
}

// A track kept by the singing-method switch joined the work with no bound checked: a 31st track,
// or singing past the total a work may hold, made a work that no longer saved, and whose backups
// failed without a word.
enum class Bound { kTracks, kSingingTotal };
// One case per bound. The name becomes the suffix of the test's name, so it has to be unique and
// hold nothing but characters GoogleTest accepts there; the toast is the message expected for that
// bound.
struct SyncBoundCase {
    const char* name;
    Bound bound;
    QString toast;
};

class SyncedTrackBoundsTest : public TrackAreaTest, public ::testing::WithParamInterface<SyncBoundCase> {
protected:
    // Brings the work right up to the bound under test but not past it, so the copy that follows
    // is what would break it.
    void FillToTheBound() {
        if (GetParam().bound == Bound::kTracks) {
            FillTracksTo(kMaxTrackCount);
            return;
        }
        // Two long patterns leave less room than the copy needs.
        auto long_track = std::make_shared<SingTrack>(QStringLiteral("#50B9FA"), QStringLiteral("singer-l"));
        // Counts the singing ticks the work already has. The two patterns take kMaxWorkTicks and
        // room - kMaxWorkTicks - 1000, together room - 1000, which leaves 1000 ticks free where
        // the copy needs 3840. The sum is done in qint64 and narrowed for the second length alone.
        const qint64 room = kMaxTotalPatternTicks - TotalSingPatternTicks(*work);
        long_track->AddPattern(std::make_shared<SingPattern>(0, kMaxWorkTicks));
        long_track->AddPattern(std::make_shared<SingPattern>(0, static_cast<int>(room - kMaxWorkTicks - 1000)));
        work->AddTrack(long_track);
    }
};

TEST_P(SyncedTrackBoundsTest, ACopyPastTheWorksBoundsIsRefusedAndTheWorkStillSaves) {
    FillToTheBound();
    const int tracks = work->GetTrackCount();
    // The work has to be within its limits before the sync, otherwise the same check after it
    // would say nothing about the copy.
    ASSERT_EQ(FindBrokenLimit(*work), WorkLimit::kNone);
    // Set after the filling, so a change reported here could come from the refused copy alone.
    QSignalSpy changed(CurrentDocument(), &Document::ChangedOutsideStack);
    auto copy = std::make_shared<SingTrack>(QStringLiteral("#FEC37D"), QStringLiteral("singer-s"));
    copy->AddPattern(std::make_shared<SingPattern>(0, 3840));
    emit TrackModuleService::GetInstance()->SnSyncTrack(copy);
    EXPECT_EQ(work->GetTrackCount(), tracks);
    EXPECT_EQ(work->GetTrackIndex(copy), -1);
    EXPECT_EQ(ZLToast::GetInstance()->CurrentText(), GetParam().toast);
    EXPECT_EQ(FindBrokenLimit(*work), WorkLimit::kNone);
    EXPECT_EQ(changed.size(), 0);
    // A refused copy leaves no trace in the view either: no item is made for its pattern.
    EXPECT_EQ(area->GetState()->FindPatternItem(copy->GetPattern(0)), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, SyncedTrackBoundsTest,
    ::testing::Values(SyncBoundCase{"TrackLimit", Bound::kTracks, QStringLiteral("超出最大轨道限制")},
                      SyncBoundCase{"SingingTotal", Bound::kSingingTotal,
                                    WorkLimitText(WorkLimit::kTotalPatternLength)}),
    [](const ::testing::TestParamInfo<SyncBoundCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zerlin::test
