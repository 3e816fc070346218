/*
 * Checks how the editor's scales limit the zoom factor, snap ticks to the grid and convert between
 * scene and viewport. A test opens a fixture work first and builds its view after that, because
 * the axis takes song length, beats and grid from the current work. The vertical axes are tested
 * alone, without a view. At factor 1 a tick is 0.1 px wide, so a 4/4 bar of 1920 ticks spans 192
 * px.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <cmath>

#include "editor_fixture.h"
#include "view/editor/piano_scale_y_axis.h"
#include "view/editor/track_scale_y_axis.h"

using namespace zerlin;
using zerlin::test::FixtureView;
using zerlin::test::HoldCtrl;
using zerlin::test::OpenFixtureWork;

TEST(AxisClamp, FactorStaysWithinEachAxissLimits) {
    // Long enough to keep the lower limit out of the way: 800 / 0.1 / 1,920,000 is about 0.004.
    OpenFixtureWork(1920 * 1000);
    FixtureView piano(false);
    FixtureView arrangement(true);
    PianoScaleYAxis pitch(nullptr);
    struct Case {
        const char* name;
        BaseScale* axis;
        double request;
        double expected;
    };
    // The time axis stops at 30 in the piano roll and at 3000 in the arrangement. A pitch row is
    // 19 px at factor 1, so the limits 8/19 and 128/19 mean rows of 8 and 128 px.
    const Case cases[] = {
        {"piano roll time axis, upper limit", piano.GetScaleX(), 1000, 30},
        {"arrangement time axis, upper limit", arrangement.GetScaleX(), 1000, 1000},
        {"arrangement time axis, its own limit", arrangement.GetScaleX(), 5000, 3000},
        {"pitch axis, upper limit", &pitch, 10, 128.0 / 19},
        {"pitch axis, lower limit", &pitch, 0.1, 8.0 / 19},
        {"pitch axis, inside", &pitch, 2, 2},
    };
    for (const Case& c : cases) {
        c.axis->set_scale_factor(c.request);
        EXPECT_DOUBLE_EQ(c.axis->factor(), c.expected) << c.name;
    }
    TrackScaleYAxis rows(nullptr);
    rows.set_scale_factor(0.5);
    EXPECT_DOUBLE_EQ(rows.factor(), 1.0);
    rows.set_scale_factor(3);
    EXPECT_DOUBLE_EQ(rows.factor(), 160.0 / 76);
}

TEST(AxisClamp, LowerLimitFitsTheSongIntoTheViewportAndWinsOverTheUpperOne) {
    OpenFixtureWork(192000);
    FixtureView view(false, {800, 400});
    view.GetScaleX()->set_scale_factor(0.0001);
    // The lower limit is the factor at which the song just fills the viewport: 800 px / 0.1 px per
    // tick / 192,000 ticks = 0.0417.
    EXPECT_NEAR(view.GetScaleX()->factor(), 800 / 0.1 / 192000, 1e-12);
    EXPECT_NEAR(view.GetScaleX()->factor(), 0.0417, 1e-4);

    // A 200-tick song in a 1000-pixel piano roll: the minimum (50) passes the maximum (30).
    OpenFixtureWork(200);
    FixtureView short_song(false, {1000, 400});
    short_song.GetScaleX()->set_scale_factor(10);
    EXPECT_DOUBLE_EQ(short_song.GetScaleX()->factor(), 50);
}

// The signal also comes when the factor stays the same, so a listener can't take it as proof of a
// change.
TEST(AxisClamp, ScaleChangedIsEmittedOnEveryCall) {
    PianoScaleYAxis pitch(nullptr);
    QSignalSpy spy(&pitch, &BaseScale::ScaleChanged);
    pitch.set_scale_factor(1);
    pitch.set_scale_factor(1);
    pitch.set_scale_factor(100);  // clamped to the same maximum twice
    pitch.set_scale_factor(100);
    EXPECT_EQ(spy.count(), 4);
}

TEST(AxisClamp, EmptySongOpensWithAFiniteFactorAndScene) {
    OpenFixtureWork(0);
    FixtureView view(false);
    ScaledXAxis* axis = view.GetScaleX();
    // -1 stands for no lower limit; dividing by a length of 0 would give infinity.
    EXPECT_DOUBLE_EQ(axis->GetMinimumScaleFactor(), -1);
    axis->set_scale_factor(0.0001);
    EXPECT_DOUBLE_EQ(axis->factor(), 0.0001);
    // Zooming out by five notches at once would make the factor 0; the last one stays.
    view.ZoomXAt(-600, QPointF(100, 100));
    EXPECT_DOUBLE_EQ(axis->factor(), 0.0001);
    // NaN fails every comparison and would slip through a plain clamp, so the axis has to keep its
    // old factor.
    axis->set_scale_factor(std::nan(""));
    EXPECT_DOUBLE_EQ(axis->factor(), 0.0001);
    const QRectF rect = view.scene()->sceneRect();
    EXPECT_TRUE(std::isfinite(rect.width()));
    EXPECT_EQ(rect.width(), 0);
    // The background grid must still come back from a vanishing zoom.
    EXPECT_FALSE(view.viewport()->grab().isNull());
}

TEST(AxisClamp, ViewportWithoutWidthSetsNoLowerLimit) {
    OpenFixtureWork(192000);
    FixtureView view(false, {0, 400});
    EXPECT_DOUBLE_EQ(view.GetScaleX()->GetMinimumScaleFactor(), -1);
}

TEST(Snapping, RoundsDownToTheGridOfItsOwnBar) {
    struct Case {
        const char* name;
        bool track_view;
        int numerator;
        int denominator;
        int cells;
        bool triplets;
        int tick;
        int expected;
    };
    // With 480 ticks to a quarter, a 1/16 cell is 120 ticks and its triplet 80, so 1050 snaps to
    // 960 or 1040. A 3/4 bar has 1440 ticks: 2300 falls to 1440 + 480 = 1920. A 3/8 bar has 720:
    // 800 falls to 720, although 800 is itself a multiple of the 160-tick triplet cell counted
    // from zero.
    const Case cases[] = {
        {"piano 4/4 1/16", false, 4, 4, 16, false, 1000, 960},
        {"piano 4/4 1/16 triplets", false, 4, 4, 16, true, 1000, 960},
        {"piano 4/4 1/16 triplets, 1050", false, 4, 4, 16, true, 1050, 1040},
        {"piano 4/4 1/16, 1050", false, 4, 4, 16, false, 1050, 960},
        {"arrangement 4/4 snaps to beats", true, 4, 4, 16, false, 1000, 960},
        {"arrangement 3/4", true, 3, 4, 16, false, 2300, 1920},
        {"piano 3/8 triplets: the grid restarts at the bar", false, 3, 8, 8, true, 800, 720},
        {"before the first bar: toward its start", false, 4, 4, 16, false, -130, -120},
        {"on the grid", false, 4, 4, 16, false, 1920, 1920},
    };
    for (const Case& c : cases) {
        auto work = OpenFixtureWork(1920 * 100, c.cells, c.triplets);
        // The fixture work starts with a 4/4 beat at 0, which has to go before the case's own is
        // added.
        work->ClearBeats();
        work->AddBeat(0, c.numerator, c.denominator);
        FixtureView view(c.track_view);
        EXPECT_EQ(view.GetScaleX()->SnapTick(c.tick, false), c.expected) << c.name;
    }
}

TEST(Snapping, CtrlOrTheSnapSwitchGiveTheRawTickUnlessForced) {
    auto work = OpenFixtureWork(1920 * 100);
    FixtureView view(false);
    view.show();
    ScaledXAxis* axis = view.GetScaleX();

    HoldCtrl(&view, true);
    EXPECT_EQ(axis->SnapTick(1000, false), 1000);
    EXPECT_EQ(axis->SnapTick(1000, true), 960);
    // At factor 1 viewport x 100 is tick 1000 (0.1 px per tick).
    EXPECT_EQ(axis->ViewXToTick(100), 1000);
    // The modifier state belongs to the application, so a Ctrl left down would reach the tests
    // that follow.
    HoldCtrl(&view, false);
    EXPECT_EQ(axis->SnapTick(1000, false), 960);
    EXPECT_EQ(axis->ViewXToTick(100), 960);

    work->set_is_open_adsorb(false);
    EXPECT_EQ(axis->SnapTick(1000, false), 1000);
    EXPECT_EQ(axis->SnapTick(1000, true), 960);
    EXPECT_EQ(axis->ViewXToTick(100), 1000);
}

TEST(AxisMapping, ConversionsFollowTheViewsScrollPosition) {
    OpenFixtureWork(1920 * 100);
    FixtureView view(false);
    view.horizontalScrollBar()->setValue(500);
    view.verticalScrollBar()->setValue(300);
    EXPECT_DOUBLE_EQ(ScaledXAxis::MapViewXToScene(&view, 10), 510);
    EXPECT_DOUBLE_EQ(ScaledXAxis::MapSceneXToView(&view, 510), 10);
    EXPECT_DOUBLE_EQ(ScaledXAxis::MapViewYToScene(&view, 10), 310);
    EXPECT_DOUBLE_EQ(ScaledXAxis::MapSceneYToView(&view, 310), 10);

    PianoScaleYAxis pitch(nullptr);
    pitch.set_scale_factor(2);
    // Pitch 127 is the topmost row, and at factor 2 a row is 2 * 19 = 38 px high.
    EXPECT_DOUBLE_EQ(pitch.PitchToSceneY(127), 38);  // the top row's lower edge
    EXPECT_DOUBLE_EQ(pitch.SceneYToPitch(38), 127);
}
