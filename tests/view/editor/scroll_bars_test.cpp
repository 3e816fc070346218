/*
 * Sends mouse and wheel events straight to the editor's scroll bars and checks their values,
 * signals and painting. The BaseScrollbar tests need only the bar itself. A ScaleScrollbar reaches
 * the view and the pitch axis through its owner, so those tests open a work first and build a
 * FixtureOwner, whose view then shows the effect of a zoom. Most expectations follow from a bar's
 * length in pixels against its range plus page step, so resizing a bar or changing its range
 * changes the expected numbers too.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "editor_fixture.h"
#include "document/document.h"
#include "view/editor/piano_scale_y_axis.h"
#include "view/editor/scale_scrollbar.h"
#include "view/editor/zl_track_hor_scroll_bar.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"

using namespace zerlin;
using zerlin::test::FixtureView;
using zerlin::test::OpenFixtureWork;
using zerlin::test::SendMouse;
using zerlin::test::SendWheel;

namespace {

// A piano-roll owner for the bar: the fixture view and a pitch axis whose alignments are recorded.
class FixtureOwner final : public ScaleScrollbarOwner {
public:
    FixtureOwner() : view(false), pitch(&view) { view.show(); }
    // The interface wants a mutable pointer from a const method, hence the cast; the owners built
    // in these tests are not const themselves.
    ZLGraphicsWidget* GetPianoView() const override { return const_cast<FixtureView*>(&view); }
    PianoScaleYAxis* GetPianoScaleY() const override { return const_cast<PianoScaleYAxis*>(&pitch); }
    // Only records the request and scrolls nothing, so a test sees exactly which pitch the bar
    // wanted at which y.
    void AlignPitchToY(double p, double y) override {
        aligned_pitch = p;
        aligned_y = y;
    }

    // Must stay declared before pitch, which is built from its address: members are constructed in
    // declaration order, whatever the initializer list says.
    FixtureView view;
    PianoScaleYAxis pitch;
    // Both start at -1, which shows that no alignment has been asked for yet.
    double aligned_pitch = -1;
    double aligned_y = -1;
};

void Press(QWidget* bar, QPointF pos) {
    SendMouse(bar, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
}
// As in Qt's own events, a move names no button as its cause and lists the held one separately; a
// release no longer lists the button it lets go.
void Move(QWidget* bar, QPointF pos) { SendMouse(bar, QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton); }
void Release(QWidget* bar, QPointF pos) {
    SendMouse(bar, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}
// A move with no button held. The BaseScrollbar tests send it before a press so that the bar knows
// which part is under the pointer.
void Hover(QWidget* bar, QPointF pos) { SendMouse(bar, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton); }

}  // namespace

// The handle's length is bar * page / (range + page), here 400 * 100 / 400 = 100 px. With a range
// of 100000000 that is below one pixel, so the 8-px thickness applies, and at the maximum the
// handle starts at 400 - 8 = 392. That range also strains the arithmetic: 392 * 100000000 does not
// fit a 32-bit int.
TEST(BaseScrollbarGeometry, HandleIsNeverShorterThanTheBarIsThick) {
    struct Case {
        int maximum, page, value;
        QRect expected;
    };
    // A 400 x 8 bar.
    const Case cases[] = {
        {300, 100, 0, QRect(0, 0, 100, 8)},
        {300, 100, 300, QRect(300, 0, 100, 8)},
        {100000000, 10, 0, QRect(0, 0, 8, 8)},
        {100000000, 10, 100000000, QRect(392, 0, 8, 8)},
        {0, 0, 0, QRect(0, 0, 400, 8)},  // nothing to scroll: the handle fills the bar
    };
    for (const Case& c : cases) {
        BaseScrollbar bar(Qt::Horizontal, nullptr);
        bar.resize(400, 8);
        // The range comes before the value, because setValue clamps to the range in force.
        bar.setRange(0, c.maximum);
        bar.setPageStep(c.page);
        bar.setValue(c.value);
        EXPECT_EQ(bar.HandleRect(), c.expected) << c.maximum << " " << c.value;
    }
}

TEST(BaseScrollbarDrag, BodyDragScrollsAndPressBesideTheHandleDoesNothing) {
    BaseScrollbar bar(Qt::Vertical, nullptr);
    bar.resize(8, 400);
    bar.setRange(0, 300);
    bar.setPageStep(100);
    QSignalSpy by_user(&bar, &BaseScrollbar::valueChangedByUser);
    Hover(&bar, QPointF(4, 200));
    Press(&bar, QPointF(4, 200));  // beside the handle (0 to 99)
    Move(&bar, QPointF(4, 250));
    EXPECT_EQ(bar.value(), 0);
    Release(&bar, QPointF(4, 250));

    Hover(&bar, QPointF(4, 50));
    Press(&bar, QPointF(4, 50));
    // The handle travels 400 - 100 = 300 px for 300 values, so pixels and values match one to one.
    Move(&bar, QPointF(4, 80));  // 30 px at one value per pixel
    EXPECT_EQ(bar.value(), 30);
    // The spy has been attached since before the first press, so this count also shows that the
    // drag beside the handle announced nothing.
    EXPECT_EQ(by_user.count(), 1);
    Release(&bar, QPointF(4, 80));
}

// In both cases the handle is as long as its bar, 400 of 400 px and 8 of 8 px, so it has no
// travel. Turning pixels into values by dividing by that travel would divide by zero.
TEST(BaseScrollbarDrag, NothingToScrollMeansADragChangesNothing) {
    // An empty range, and a bar no longer than its handle's least length.
    for (const auto& [maximum, length] : {std::pair{0, 400}, std::pair{5, 8}}) {
        BaseScrollbar bar(Qt::Horizontal, nullptr);
        bar.resize(length, 8);
        bar.setRange(0, maximum);
        bar.setPageStep(0);
        QSignalSpy by_user(&bar, &BaseScrollbar::valueChangedByUser);
        Hover(&bar, QPointF(4, 4));
        Press(&bar, QPointF(4, 4));
        Move(&bar, QPointF(300, 4));
        EXPECT_EQ(bar.value(), 0) << maximum;
        EXPECT_EQ(by_user.count(), 0) << maximum;
        Release(&bar, QPointF(300, 4));
    }
}

TEST(BaseScrollbarDrag, EdgeDragsAskForAZoom) {
    BaseScrollbar bar(Qt::Horizontal, nullptr);
    bar.SetScaleDragEnabled(true);
    bar.resize(400, 8);
    bar.setRange(0, 300);
    bar.setPageStep(100);  // a 100-px handle over 0 to 99
    QSignalSpy begin(&bar, &BaseScrollbar::userAskChangeScaleBegin);
    QSignalSpy scale(&bar, &BaseScrollbar::userAskChangeScale);
    QSignalSpy end(&bar, &BaseScrollbar::userAskChangeScaleEnd);

    // Hovering an edge announces the anchor before any press, on every move there.
    Hover(&bar, QPointF(2, 4));
    Hover(&bar, QPointF(3, 4));
    // An assertion, because last() below must not be called on an empty list.
    ASSERT_EQ(begin.count(), 2);
    // The anchor is the end that stays put: dragging the left edge holds the end, dragging the
    // right edge holds the start.
    EXPECT_EQ(begin.last().at(0).value<BaseScrollbar::UserScaleChangeAnchor>(), BaseScrollbar::AnchorEnd);
    Hover(&bar, QPointF(97, 4));
    EXPECT_EQ(begin.last().at(0).value<BaseScrollbar::UserScaleChangeAnchor>(), BaseScrollbar::AnchorStart);
    EXPECT_EQ(bar.hover_part(), 3);

    Press(&bar, QPointF(97, 4));
    Move(&bar, QPointF(147, 4));
    ASSERT_EQ(scale.count(), 1);
    // The factor is the new handle length over the old one: (100 + 50) / 100.
    EXPECT_DOUBLE_EQ(scale.last().at(0).toDouble(), 1.5);
    // Movement counts from the press at x 97, not from the last move: 5 - 97 = -92 leaves 100 - 92
    // = 8 px, and at that length no zoom is asked for.
    Move(&bar, QPointF(97 - 92, 4));  // the handle would be 8 px, the bar's thickness
    EXPECT_EQ(scale.count(), 1);
    // An edge drag only emits requests; the bar does not scroll itself.
    EXPECT_EQ(bar.value(), 0);
    Release(&bar, QPointF(5, 4));
    EXPECT_EQ(end.count(), 1);
}

TEST(BaseScrollbarWheel, HorizontalBarScrollsTowardTheMinimumWhenTurnedAway) {
    BaseScrollbar bar(Qt::Horizontal, nullptr);
    bar.resize(400, 8);
    bar.setRange(0, 1000);
    bar.setSingleStep(10);
    // Starting in the middle leaves room to move either way, so an unchanged value cannot come
    // from hitting a limit.
    bar.setValue(500);
    SendWheel(&bar, QPointF(10, 4), QPoint(0, 120), Qt::NoModifier);
    EXPECT_LT(bar.value(), 500);
    const int after = bar.value();
    SendWheel(&bar, QPointF(10, 4), QPoint(60, 120), Qt::NoModifier);  // mostly vertical, some horizontal
    EXPECT_EQ(bar.value(), after);
}

TEST(ScaleScrollbarTest, ClickIntoTheGrooveJumpsInEitherOrientation) {
    OpenFixtureWork(1920 * 1000);
    for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        FixtureOwner owner;
        ScaleScrollbar bar(orientation, &owner, nullptr);
        bar.resize(orientation == Qt::Horizontal ? QSize(564, 16) : QSize(16, 564));  // groove 400 px
        bar.setRange(0, 8000);
        bar.setPageStep(8000);  // the handle covers half the groove, 20 to 219
        const QPointF at = orientation == Qt::Horizontal ? QPointF(20 + 300, 8) : QPointF(8, 20 + 300);
        const QPointF moved = orientation == Qt::Horizontal ? QPointF(20 + 340, 8) : QPointF(8, 20 + 340);
        Press(&bar, at);
        // A press at 300 px of the 400-px groove gives 8000 * 300 / 400 = 6000. The scale is the
        // whole groove, not the 200 px the handle can travel.
        EXPECT_EQ(bar.value(), 8000 * 300 / 400) << orientation;
        EXPECT_EQ(bar.state(), 1);
        Move(&bar, moved);  // 40 px of a 400-px groove
        // The drag continues from the value the click jumped to: 40 / 400 * 8000 = 800 more.
        EXPECT_EQ(bar.value(), 6000 + 800) << orientation;
        Release(&bar, moved);
        EXPECT_EQ(bar.state(), 3);

        bar.setValue(0);
        Press(&bar, orientation == Qt::Horizontal ? QPointF(30, 8) : QPointF(8, 30));  // on the handle
        // A press on the handle must not jump: 10 px into the groove would otherwise give 200.
        EXPECT_EQ(bar.value(), 0);
        Release(&bar, orientation == Qt::Horizontal ? QPointF(30, 8) : QPointF(8, 30));
    }
}

TEST(ScaleScrollbarTest, ZoomButtonsActOnReleaseKeepingTheCentre) {
    OpenFixtureWork(1920 * 1000);
    FixtureOwner owner;
    ScaleScrollbar bar(Qt::Vertical, &owner, nullptr);
    bar.resize(16, 564);
    owner.pitch.set_scale_factor(1);
    // A tenth of the span from 8/19 to 128/19, about 0.632.
    const double step = (128.0 / 19 - 8.0 / 19) / 10;
    const QPointF zoom_in(8, 564 - 8);
    Press(&bar, zoom_in);
    // The press alone leaves the factor as it was; only a release on the same button zooms.
    EXPECT_DOUBLE_EQ(owner.pitch.factor(), 1);
    Release(&bar, zoom_in);
    EXPECT_DOUBLE_EQ(owner.pitch.factor(), 1 + step);
    EXPECT_DOUBLE_EQ(owner.aligned_y, owner.view.viewport()->height() / 2);
    // Pitch counts down from 128 at the top, 19 px each at factor 1. The factor has changed by
    // now, yet 19 still applies: the pitch at the centre is taken before the zoom.
    EXPECT_NEAR(owner.aligned_pitch, 128 - (owner.view.viewport()->height() / 2) / 19.0, 1e-9);

    // Pressed on the zoom-out button, released elsewhere: no zoom.
    Press(&bar, QPointF(8, 564 - 114));
    Release(&bar, QPointF(8, 300));
    EXPECT_DOUBLE_EQ(owner.pitch.factor(), 1 + step);
    Press(&bar, QPointF(8, 564 - 114));
    Release(&bar, QPointF(8, 564 - 114));
    EXPECT_DOUBLE_EQ(owner.pitch.factor(), 1);
}

TEST(ScaleScrollbarTest, KnobDragZoomsTheTimeAxisAroundTheCentre) {
    OpenFixtureWork(1920 * 1000);
    FixtureOwner owner;
    ScaledXAxis* axis = owner.view.GetScaleX();
    owner.view.horizontalScrollBar()->setValue(5000);
    ScaleScrollbar bar(Qt::Horizontal, &owner, nullptr);
    bar.resize(564, 16);
    const double min = axis->GetMinimumScaleFactor();
    const double max = axis->GetMaximumScaleFactor();
    // Read once before the drag; the later positions are offsets from this centre.
    const QRect knob = bar.KnobRect();
    const int centre = owner.view.viewport()->width() / 2;
    // Taken before the zoom, so that the check below can find where the same tick ended up.
    const int anchor = axis->SceneXToTick(ScaledXAxis::MapViewXToScene(&owner.view, centre));
    Press(&bar, knob.center());
    EXPECT_EQ(bar.state(), 2);
    Move(&bar, knob.center() + QPointF(7.4, 0));
    // 7.4 px give a tenth of the factor range, so the knob's full travel is 74 px. The change is
    // added to the starting factor of 1.
    EXPECT_NEAR(axis->factor(), 1 + 0.1 * (max - min), 1e-9);
    EXPECT_NEAR(owner.view.TickViewX(anchor), centre, 1.0);
    Release(&bar, knob.center() + QPointF(7.4, 0));
}

TEST(TrackScrollBar, OverviewOfThePatternsShowsOnlyInsideTheHandle) {
    auto work = OpenFixtureWork(10000);
    auto track = std::make_shared<SingTrack>(QStringLiteral("#00FF00"), QString());
    track->AddPattern(std::make_shared<SingPattern>(0, 10000));  // spans the whole bar
    work->AddTrack(track);
    Document document;
    // Discards the result explicitly; the test needs only the document to hold the work.
    static_cast<void>(document.SetWork(work));
    ZLTrackHorScrollBar bar(document, nullptr);
    bar.resize(406, 30);
    bar.setRange(0, 300);
    bar.setPageStep(100);
    bar.setValue(300);  // the handle over 304 to 405
    const QImage image = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Looks for a mostly green pixel in columns from up to but not including to. The loose limits
    // accept a shade of the track's colour, not just pure green.
    const auto green_in = [&](int from, int to) {
        for (int x = from; x < to; ++x) {
            for (int y = 0; y < image.height(); ++y) {
                const QColor c = image.pixelColor(x, y);
                if (c.green() > 150 && c.red() < 100) {
                    return true;
                }
            }
        }
        return false;
    };
    // The pattern spans the whole bar, so a lack of green here comes from lying outside the
    // handle. Both ranges keep a few pixels away from its left edge at 304.
    EXPECT_FALSE(green_in(0, 300));
    EXPECT_TRUE(green_in(310, 400));
}
