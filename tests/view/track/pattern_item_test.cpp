// Pattern items under the mouse (press offsets, moves, trims, commits) and their painting.
#include <QDir>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>
#include <QTest>

#include <cmath>

#include "ai/engine/fragment_feature.h"
#include "app/services/piano_module_service.h"
#include "audio/render_progress.h"
#include "audio/sdk/audio_sdk.h"
#include "audio/support/fragments.h"
#include "audio/voice_outlines.h"
#include "center/user_work_center.h"
#include "document/document.h"
#include "edit/command/track_changed_command.h"
#include "models/rendering/fragment_failure.h"
#include "models/rendering/singing_queue.h"
#include "models/rendering/work_rendering_request_event.h"
#include "models/rendering/work_rendering_response_event.h"
#include "models/rendering/wr_shared_state.h"
#include "support/test_pictures.h"
#include "view/editor/render_marks.h"
#include "view/track/item/audio_pattern_item.h"
#include "view/track/item/base_pattern_item.h"
#include "view/track/item/sing_pattern_item.h"
#include "view/track/track_fixture.h"
#include "works/bean/note.h"

namespace zerlin::test {
namespace {

// The numbers in these tests rest on the view's scale: 0.1 px a tick, so a beat of 480 ticks is 48
// px, and rows of 76 px. Pattern A lies on row 0 from x 192 to 960, the audio clip on row 1 from x
// 0, and added tracks start at row 3. Scene y 38 is the middle of row 0.
class PatternItemTest : public TrackFixture {
protected:
    BasePatternItem* ItemOf(const std::shared_ptr<Pattern>& pattern) const { return state->FindPatternItem(pattern); }

    QPoint ToView(QPointF scene_point) const { return view->mapFromScene(scene_point); }

    /// Presses at `from`, moves to `to` and releases there (scene points).
    void Drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = {}) {
        // The pointer jumps in a single move, which has to pass the drag distance and reach the
        // target at once. QTest's move takes no modifiers, so they go with the press and the
        // release alone.
        QTest::mousePress(view->viewport(), Qt::LeftButton, modifiers, ToView(from));
        QTest::mouseMove(view->viewport(), ToView(to));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, modifiers, ToView(to));
    }

    // Adds a pattern that shows its whole content, to the track first and then to the scene. It
    // goes past the undo stack, so tests can count the steps of the gesture alone.
    std::shared_ptr<SingPattern> AddSingPattern(const std::shared_ptr<SingTrack>& track, int real_pos, int length) {
        auto pattern = std::make_shared<SingPattern>(QStringLiteral("P%1").arg(real_pos), real_pos, length, 0, length);
        track->AddPattern(pattern);
        state->SyncPatternToScene(track, pattern, false);
        return pattern;
    }

    // An empty list just clears the selection, which the painting tests use to get the plain look.
    void SelectOnly(const QList<std::shared_ptr<Pattern>>& patterns) {
        scene()->clearSelection();
        for (const auto& pattern : patterns) {
            ItemOf(pattern)->setSelected(true);
        }
    }

    /// The item painted over black: the frame's top-left corner lands at (0, 0) of the image.
    static QImage Render(BasePatternItem* item, QWidget* widget) {
        const QRectF bounds = item->boundingRect();
        // Two spare pixels in each direction leave room for the shift below. An item point (x, y)
        // lands at image (x + 1, y - 3), so the frame's first row, item y 4, is image row 1. That
        // is where the "1 +" in the pixel tests comes from.
        QImage image(bounds.size().toSize() + QSize(2, 2), QImage::Format_ARGB32);
        // With black below, a colour painted at 0.8 opacity comes out as its channels times 0.8,
        // which the tests can compute.
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.translate(1, -4 + 1);  // bounds start at -1 when selected; the frame starts at y 4
        QStyleOptionGraphicsItem option;
        item->paint(&painter, &option, widget);
        return image;
    }
};

// The color at (x, y) is within `tolerance` of `expected` in every channel.
::testing::AssertionResult NearColor(const QImage& image, int x, int y, QColor expected, int tolerance = 3) {
    // The tolerance takes up the rounding of stacked blends. Alpha is not compared.
    const QColor got = image.pixelColor(x, y);
    if (std::abs(got.red() - expected.red()) <= tolerance && std::abs(got.green() - expected.green()) <= tolerance &&
        std::abs(got.blue() - expected.blue()) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << got.name().toStdString()
                                         << ", expected about " << expected.name().toStdString();
}

// ==== Editing with the mouse

TEST_F(PatternItemTest, PressOffsetAndDragDistanceDecideTheGesture) {
    const int slop = QApplication::startDragDistance();
    struct Case {
        const char* name;
        double press_x;  // scene x; pattern A's window spans 192 .. 960
        int distance;    // pixels to the right
        int state_while_dragging;
        int play_pos, play_dur, real_pos;
    };
    // The 60 px drag is 600 ticks. Moving takes the start from 1920 to 2520, snapped to 2400.
    // Trimming the head leaves real_pos alone and moves play_pos by the snapped 480, so play_dur
    // drops to 7200. The tail goes from 9600 to 10200, snapped to 10080, so play_dur is 8160. A
    // drag of exactly the start distance is still a press; it has to be exceeded.
    const Case cases[] = {
        {"3 px inside the left edge trims the head", 192 + 3, 60, BasePatternItem::kResizingHead, 480, 7200, 1920},
        {"5 px inside the left edge moves", 192 + 5, 60, BasePatternItem::kMoving, 0, 7680, 2400},
        {"3 px inside the right edge trims the tail", 960 - 3, 60, BasePatternItem::kResizingTail, 0, 8160, 1920},
        {"exactly the start-drag distance at the edge", 192 + 3, slop, BasePatternItem::kPressed, 0, 7680, 1920},
        {"exactly the start-drag distance inside", 192 + 5, slop, BasePatternItem::kPressed, 0, 7680, 1920},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back what the case before changed, real_dur included, since a tail trim can
        // lengthen the content. The setters bypass the undo stack, so the items need a geometry
        // update and the steps are counted relative to `steps_before`.
        pattern_a->set_real_pos(1920);
        pattern_a->set_real_dur(7680);
        pattern_a->set_play_pos(0);
        pattern_a->set_play_dur(7680);
        state->UpdateAllPatternGeometry();
        SelectOnly({pattern_a});
        const int steps_before = stack()->count();
        const QPointF from(c.press_x, 38);
        const QPointF to(c.press_x + c.distance, 38);

        // Spelled out instead of using Drag(), because the edit state has to be read while the
        // button is still down.
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, ToView(from));
        QTest::mouseMove(view->viewport(), ToView(to));
        EXPECT_EQ(ItemOf(pattern_a)->edit_state(), c.state_while_dragging);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, ToView(to));

        EXPECT_EQ(ItemOf(pattern_a)->edit_state(), BasePatternItem::kIdle);
        EXPECT_EQ(pattern_a->play_pos(), c.play_pos);
        EXPECT_EQ(pattern_a->play_dur(), c.play_dur);
        EXPECT_EQ(pattern_a->real_pos(), c.real_pos);
        // A gesture that stayed a press must not leave an empty step on the stack.
        const bool changed = c.state_while_dragging != BasePatternItem::kPressed;
        EXPECT_EQ(stack()->count(), steps_before + (changed ? 1 : 0));
    }
}

TEST_F(PatternItemTest, HoverNearAnEdgeShowsTheResizeCursor) {
    // Without tracking, a widget gets move events only while a button is held, and a hover would
    // never arrive.
    view->viewport()->setMouseTracking(true);
    // The same border as for pressing: 3 px inside an edge resizes, 5 px does not, so the cursor
    // announces what a press would do.
    const struct {
        double x;
        Qt::CursorShape shape;
    } cases[] = {{192 + 3, Qt::SizeHorCursor}, {192 + 5, Qt::ArrowCursor}, {960 - 3, Qt::SizeHorCursor}, {500, Qt::ArrowCursor}};
    for (const auto& c : cases) {
        QTest::mouseMove(view->viewport(), ToView({c.x, 38}));
        EXPECT_EQ(ItemOf(pattern_a)->cursor().shape(), c.shape) << "at scene x " << c.x;
    }
}

TEST_F(PatternItemTest, SelectedPatternsMoveByTheSmallestSnappedDelta) {
    pattern_a->set_play_pos(0);
    // Starts half a beat in, so it can go left by 240 ticks at the most while the drag asks for
    // 480.
    const auto early = AddSingPattern(voice, 240, 960);
    SelectOnly({early, pattern_a});
    // One beat (48 px) to the left, dragging the later pattern: the early one stops at tick 0.
    Drag({400, 38}, {400 - 48, 38});
    EXPECT_EQ(early->real_pos(), 0);
    // 1920 - 240 = 1680, off the beat grid: both patterns take the same limited shift, so their
    // distance of 1680 ticks is kept. Snapping each by itself would break it.
    EXPECT_EQ(pattern_a->real_pos(), 1680);
    EXPECT_EQ(stack()->count(), 1) << "one undo step for both";
}

TEST_F(PatternItemTest, RowDeltaKeepsEverySelectedPatternOnTheTrackList) {
    const auto second = std::make_shared<SingTrack>(QStringLiteral("#50B9FA"), QStringLiteral("singer-a"));
    work->AddTrack(second);  // row 3
    const auto low = AddSingPattern(second, 1920, 1920);
    state->SyncAllTrackToScene(false);
    SelectOnly({pattern_a, low});
    const int steps_before = stack()->count();

    // Three rows up from row 3 would put pattern A at row -3.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, ToView({250, 3 * 76 + 38}));
    // This is scene y -114, above the first row. The row shift is limited for the selection as a
    // whole, and with pattern A on row 0 nothing upward is left for either item.
    QTest::mouseMove(view->viewport(), ToView({250, 38 - 2 * 76}));
    EXPECT_EQ(ItemOf(pattern_a)->GetTrackIndex(), 0);
    EXPECT_EQ(ItemOf(low)->GetTrackIndex(), 3);
    // One row up is possible for neither: pattern A is on the first row.
    QTest::mouseMove(view->viewport(), ToView({250, 2 * 76 + 38}));
    EXPECT_EQ(ItemOf(low)->GetTrackIndex(), 3);
    // The x never changed, so with the row shift held at 0 the release has nothing to commit.
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, ToView({250, 2 * 76 + 38}));

    EXPECT_EQ(work->GetTrackIndex(second), 3);
    EXPECT_EQ(voice->GetPatternIndex(pattern_a), 0);
    EXPECT_EQ(second->GetPatternIndex(low), 0);
    EXPECT_EQ(stack()->count(), steps_before) << "nothing changed";
}

TEST_F(PatternItemTest, RemovingATrackMidDragEndsTheDragSoNoLaterReleaseCommitsIt) {
    const auto second = std::make_shared<SingTrack>(QStringLiteral("#50B9FA"), QStringLiteral("singer-a"));
    const auto third = std::make_shared<SingTrack>(QStringLiteral("#50B9FA"), QStringLiteral("singer-a"));
    work->AddTrack(second);  // row 3
    // The trap of this test: once the first track is removed, `second` moves to row 2 and `third`
    // takes row 3. A drag that kept the row number 3 would drop the pattern into `third`.
    work->AddTrack(third);   // row 4
    const auto low = AddSingPattern(second, 3840, 1920);
    state->SyncAllTrackToScene(false);
    SelectOnly({pattern_a, low});
    const int steps = stack()->count();

    // Pattern A is being dragged one beat on, carrying the pattern on row 3 along...
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, ToView({400, 38}));
    QTest::mouseMove(view->viewport(), ToView({448, 38}));
    ASSERT_TRUE(ItemOf(low)->IsEditing());
    // ...when its track goes: row 3 is now the third track.
    auto* removal = new TrackChangedCommand(*CurrentDocument(), voice);
    removal->SetChange(true, 0);
    // Runs while the mouse button is still down, as a removal from elsewhere could. It is an undo
    // step of its own, the one counted at the end.
    CurrentDocument()->Execute(removal);
    ASSERT_EQ(work->GetTrackIndex(third), 3);
    EXPECT_FALSE(ItemOf(low)->IsEditing());
    EXPECT_EQ(ItemOf(low)->edit_state(), BasePatternItem::kIdle);
    // The item is back at its pattern's tick; the dragged place one beat on would be 4320.
    EXPECT_EQ(ItemOf(low)->GetStartTick(), 3840);
    // The release that belongs to the ended drag still arrives and must find nothing to commit.
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, ToView({448, 38}));

    // An unrelated click on the clip (now on row 0) commits nothing of the ended drag.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, ToView({100, 38}));
    EXPECT_EQ(second->GetPatternIndex(low), 0);
    EXPECT_EQ(third->GetPatternCount(), 0);
    EXPECT_EQ(low->real_pos(), 3840);
    EXPECT_EQ(stack()->count(), steps + 1) << "only the removal";
}

TEST_F(PatternItemTest, TrimsKeepOneBeatAndStopAtTheEndOfTheAudio) {
    // Head: snapping off, so the pointer can leave less than a beat.
    work->set_is_open_adsorb(false);
    SelectOnly({pattern_a});
    // The pointer stops 10 px before the right edge, which would leave about 100 ticks; the trim
    // stops at one beat, 480.
    Drag({192 + 2, 38}, {950, 38});
    EXPECT_EQ(pattern_a->play_dur(), 480);
    EXPECT_EQ(pattern_a->real_pos() + pattern_a->play_pos() + pattern_a->play_dur(), 9600) << "the end stays";

    // Singing tail past the content: the content grows on commit.
    work->set_is_open_adsorb(true);
    const int end = pattern_a->real_pos() + pattern_a->play_pos() + pattern_a->play_dur();
    // The pointer ends at x 1056, tick 10560, a multiple of 480, so the end moves from 9600 by 960
    // ticks.
    Drag({end * 0.1 - 2, 38}, {end * 0.1 + 96, 38});
    EXPECT_EQ(pattern_a->play_dur(), 480 + 960);
    // play_pos is 7200 after the head trim, so the content has to reach 7200 + 1440 = 8640 ticks.
    EXPECT_EQ(pattern_a->real_dur(), pattern_a->play_pos() + pattern_a->play_dur());

    // Audio tail: 4 s of audio (3840 ticks at 120 BPM), 2 s shown.
    clip->set_real_dur(3840);
    clip->set_play_dur(1920);
    clip->set_real_dur_seconds(4.0);
    clip->set_play_dur_seconds(2.0);
    state->UpdateAllPatternGeometry();
    SelectOnly({clip});
    // The pointer asks for an end at tick 9000. Unlike singing content, audio cannot grow, so the
    // window stops at its 3840 ticks.
    Drag({192 - 2, 76 + 38}, {900, 76 + 38});
    EXPECT_EQ(clip->play_dur(), 3840);
}

TEST_F(PatternItemTest, MovingToAnotherTrackIsOneUndoStep) {
    const auto second = std::make_shared<SingTrack>(QStringLiteral("#50B9FA"), QStringLiteral("singer-a"));
    work->AddTrack(second);  // row 3
    state->SyncAllTrackToScene(false);
    SelectOnly({pattern_a});
    const int steps_before = stack()->count();

    // One beat to the right and three rows down in the same gesture, so the step has to carry both
    // the time and the track change.
    Drag({400, 38}, {448, 3 * 76 + 38});
    ASSERT_EQ(stack()->count(), steps_before + 1);
    // Reads the step itself: the changes are children of one command, which is what makes a single
    // undo revert them together.
    const QUndoCommand* step = stack()->command(stack()->count() - 1);
    EXPECT_EQ(step->text(), QStringLiteral("移动分片到其他轨道"));
    EXPECT_EQ(step->childCount(), 3) << "geometry, delete from the old track, add to the new";
    EXPECT_EQ(voice->GetPatternIndex(pattern_a), -1);
    EXPECT_EQ(second->GetPatternIndex(pattern_a), 0);
    EXPECT_EQ(pattern_a->real_pos(), 2400);
    ASSERT_NE(ItemOf(pattern_a), nullptr);
    EXPECT_EQ(ItemOf(pattern_a)->pos().y(), 3 * 76);

    // The old track, the old time and the item's place all have to come back from this one call.
    stack()->undo();
    EXPECT_EQ(voice->GetPatternIndex(pattern_a), 0);
    EXPECT_EQ(second->GetPatternIndex(pattern_a), -1);
    EXPECT_EQ(pattern_a->real_pos(), 1920);
    EXPECT_EQ(ItemOf(pattern_a)->pos(), QPointF(192, 0));
}

TEST_F(PatternItemTest, SingingPatternOverAnAudioTrackIsRedAndCommitsNothing) {
    SelectOnly({pattern_a});
    const int steps_before = stack()->count();
    // The button stays down until after the painting checks, as the red wash belongs to the
    // running drag.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, ToView({400, 38}));
    QTest::mouseMove(view->viewport(), ToView({400, 76 + 38}));
    BasePatternItem* item = ItemOf(pattern_a);
    ASSERT_FALSE(item->IsTargetTrackValid());

    const QImage image = Render(item, view->viewport());
    // The track colour at 0.8 over black, then the red wash at half opacity.
    const QColor frame(0x50 * 0.8, 0xB9 * 0.8, 0xFA * 0.8);
    // In numbers: the frame is (64, 148, 200), and half of (235, 87, 87) over it gives (149, 117,
    // 143).
    const QColor washed((235 + frame.red()) / 2, (87 + frame.green()) / 2, (87 + frame.blue()) / 2);
    // x 700 is well away from the centred icon, so this pixel shows the wash alone.
    EXPECT_TRUE(NearColor(image, 700, 50, washed));
    // The mute icon's speaker, centred on the frame, at half opacity over the wash.
    const int icon_left = static_cast<int>(768 / 2.0) - 12 + 1;
    const int icon_top = 68 / 2 - 12 + 1;
    EXPECT_TRUE(NearColor(image, icon_left + 5, icon_top + 12,
                          QColor((255 + washed.red()) / 2, (255 + washed.green()) / 2, (255 + washed.blue()) / 2)));

    // Releasing over a track of the wrong kind must drop the move completely, in the model and on
    // the stack, and bring the item home.
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, ToView({400, 76 + 38}));
    EXPECT_EQ(stack()->count(), steps_before);
    EXPECT_EQ(voice->GetPatternIndex(pattern_a), 0);
    EXPECT_EQ(item->pos(), QPointF(192, 0)) << "back where its pattern is";
    EXPECT_FALSE(item->IsEditing());
}

TEST_F(PatternItemTest, ReleaseSeeksOnLeftAndOpensTheMenuOnRight) {
    SelectOnly({});
    const int steps_before = stack()->count();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, ToView({400 + 10, 38}));  // tick 4100
    EXPECT_TRUE(ItemOf(pattern_a)->isSelected());
    // Tick 4100 is 8.54 beats. The seek goes to the beat before it, 8 * 480 = 3840; the nearest
    // would have been 4320.
    EXPECT_EQ(AudioControl::GetInstance()->GetPosTick(), 3840) << "snapped to the beat";
    EXPECT_EQ(state->pattern_menus, 0);

    work->set_is_open_adsorb(false);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, ToView({410.05, 38}));
    EXPECT_EQ(AudioControl::GetInstance()->GetPosTick(), 4100) << "raw with snapping off";

    // The left clicks had selected the pattern. Without clearing it, the right press could not be
    // seen to select anything.
    scene()->clearSelection();
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, ToView({600, 38}));
    EXPECT_TRUE(ItemOf(pattern_a)->isSelected()) << "a right press selects the item alone";
    EXPECT_EQ(state->pattern_menus, 1);
    EXPECT_EQ(AudioControl::GetInstance()->GetPosTick(), 4100) << "a right click does not seek";
    EXPECT_EQ(stack()->count(), steps_before);
}

TEST_F(PatternItemTest, DoubleClickJumpsThePianoRollToTheClickedPitch) {
    pattern_a->AddNote(std::make_shared<Note>(0, 480, 60));
    pattern_a->AddNote(std::make_shared<Note>(480, 480, 72));
    SelectOnly({pattern_a});
    QSignalSpy jumps(PianoModuleService::GetInstance(), &PianoModuleService::JumpPatternViewPort);
    // Pitches run downward from the highest note at the top of the frame: a click at y 4 gives 72,
    // one near the bottom gives 60. The signal's first value is the tick, 4000 for x 400.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, ToView({400, 4}));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, ToView({400, 70}));
    ASSERT_EQ(jumps.count(), 2);
    EXPECT_EQ(jumps[0][0].toInt(), 4000);
    EXPECT_DOUBLE_EQ(jumps[0][1].toDouble(), 72);
    EXPECT_DOUBLE_EQ(jumps[1][1].toDouble(), 60);
}

// ==== Painting

TEST_F(PatternItemTest, SilencedPatternsAreGreyWithTheIconAndNoRenderingBar) {
    pattern_a->AddNote(std::make_shared<Note>(0, 960, 60));
    // 8 seconds at 960 ticks a second are 7680 ticks, the length of pattern A.
    pattern_a->SetSegment(1, 0.0, 8.0, false);  // a fragment waiting for rendering, over the whole window
    SelectOnly({});
    BasePatternItem* item = ItemOf(pattern_a);
    const QColor frame_grey(0x53 * 0.8, 0x56 * 0.8, 0x59 * 0.8);
    const QColor frame_blue(0x50 * 0.8, 0xB9 * 0.8, 0xFA * 0.8);
    // The frame fills image rows 1 to 68 and the bar its last four, 65 to 68, so row 67 is inside.
    const int bar_y = 1 + 68 - 2;  // inside the 4-pixel bar at the frame's bottom

    {
        // First the audible look: the checks for a missing bar below mean something only if the
        // same pixel shows the bar here.
        const QImage image = Render(item, view->viewport());
        EXPECT_TRUE(NearColor(image, 700, 30, frame_blue));
        EXPECT_TRUE(NearColor(image, 600, bar_y, RenderStateColor(RenderProgress::State::kWaiting)))
            << "the waiting bar";
    }
    // Both flags are written in each round, so the second case is silenced by the other track's
    // solo alone and not by a leftover mute.
    const struct {
        const char* name;
        bool pattern_mute;
        bool other_solo;
    } cases[] = {{"muted pattern", true, false}, {"another track soloed", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pattern_a->set_is_mute(c.pattern_mute);
        rap->set_solo(c.other_solo);
        const QImage image = Render(item, view->viewport());
        EXPECT_TRUE(NearColor(image, 700, 30, frame_grey));
        // The fragment is still waiting; the bar is absent because the pattern is silent, not
        // because there is nothing to render.
        EXPECT_TRUE(NearColor(image, 600, bar_y, frame_grey)) << "no rendering bar";
        // The single note row: a 5-pixel band around the frame's middle, in the same grey.
        // (Item y 39.5 .. 44.5; the image starts at item y 3.)
        EXPECT_TRUE(NearColor(image, 40, 42 - 3, QColor(0x53, 0x56, 0x59)));
        const int icon_left = static_cast<int>(768 / 2.0) - 12 + 1;
        const int icon_top = 68 / 2 - 12 + 1;
        EXPECT_TRUE(NearColor(image, icon_left + 5, icon_top + 12,
                              QColor((255 + frame_grey.red()) / 2, (255 + frame_grey.green()) / 2,
                                     (255 + frame_grey.blue()) / 2)))
            << "the icon at half opacity";
    }
}

// Rendered, being rendered, waiting and failed must each look different, and say so.
TEST_F(PatternItemTest, ThePatternShowsEachRenderingStateWithItsProgress) {
    pattern_a->AddNote(std::make_shared<Note>(0, 960, 60));
    SingingQueue::GetInstance()->Take(*pattern_a);  // split, as the singing handler leaves it
    SelectOnly({});
    auto* item = static_cast<SingPatternItem*>(ItemOf(pattern_a));
    const QColor frame_blue(0x50 * 0.8, 0xB9 * 0.8, 0xFA * 0.8);
    const int bar_y = 1 + 68 - 2;
    auto queues = std::make_shared<WRSharedState>();
    RenderProgress* progress = RenderProgress::GetInstance();
    // From here on the progress reads these queues, so the test decides what counts as running by
    // filling them.
    progress->WatchQueues(queues);
    const struct {
        const char* name;
        RenderProgress::State state;
        const char* progress_text;
        const char* tip;
    } cases[] = {
        {"rendered", RenderProgress::State::kReady, "", "已合成 1/1"},
        {"rendering", RenderProgress::State::kRendering, "合成中 0%", "合成中 1/1"},
        {"waiting", RenderProgress::State::kWaiting, "等待合成", "等待合成 1/1"},
        {"failed", RenderProgress::State::kFailed, "合成失败 1/1", "合成失败 1/1\n合成失败：无法连接合成服务"},
    };
    QList<QColor> seen;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The failure report outlives its round, so each round starts by clearing failures, the
        // running queue and the segments. Otherwise one state could hide the next.
        emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(
            WorkRenderingResponseEvent(WorkRenderingResponseEvent::kReleased));  // no failure left over
        queues->running.clear();
        pattern_a->ClearSegments();
        // Ready is a property of the segment itself. The other three states share an unready
        // segment and differ in whether its id is running, failed or neither.
        pattern_a->SetSegment(1, 0.0, 8.0, c.state == RenderProgress::State::kReady);
        if (c.state == RenderProgress::State::kRendering) {
            auto fragment = std::make_shared<FragmentFeature>();
            // The id ties the running fragment to the pattern's segment 1; with another id the
            // segment would count as waiting.
            fragment->set_hash_id(1);
            queues->running[kWRSingingTask].insert(1, fragment);
        }
        if (c.state == RenderProgress::State::kFailed) {
            ReportFragmentFailure(1, 14, {}, 22);
        }
        // The queues are plain data that announce nothing, so the progress has to be told to read
        // them again before painting.
        progress->Refresh();
        const QImage image = Render(item, view->viewport());
        zerlin::test::KeepTestPicture(image, QStringLiteral("pattern_render_%1.png").arg(QLatin1String(c.name)));
        EXPECT_TRUE(NearColor(image, 600, bar_y, RenderStateColor(c.state)));
        EXPECT_TRUE(NearColor(image, 700, 30, frame_blue)) << "the frame itself is unchanged";
        EXPECT_EQ(item->ProgressText(), QString::fromUtf8(c.progress_text));
        EXPECT_EQ(item->RenderTip(), QString::fromUtf8(c.tip));
        seen.append(image.pixelColor(600, bar_y));
    }
    // Compares all pairs of painted colours, as matching RenderStateColor() would not show that
    // two states share a colour.
    for (qsizetype a = 0; a < seen.size(); ++a) {
        for (qsizetype b = a + 1; b < seen.size(); ++b) {
            EXPECT_NE(seen[a], seen[b]) << a << " and " << b;
        }
    }
    // The progress shows while the pattern renders: two of four fragments done.
    pattern_a->ClearSegments();
    // Four fragments of 2 seconds, ids 100 to 103: the first two are ready, 102 runs and 103
    // waits. Ready over total is 2 / 4, and the one running fragment is enough for the text to say
    // so.
    const double edges[] = {0.0, 2.0, 4.0, 6.0, 8.0};
    for (int i = 0; i < 4; ++i) {
        pattern_a->SetSegment(100 + i, edges[i], edges[i + 1], i < 2);
    }
    auto fragment = std::make_shared<FragmentFeature>();
    fragment->set_hash_id(102);
    queues->running[kWRSingingTask].insert(102, fragment);
    progress->Refresh();
    EXPECT_EQ(item->ProgressText(), QStringLiteral("合成中 50%"));
}

// 「合成中 N%」 was drawn at the pattern's far right end, bar 12 of a new work, off-screen while
// the user edits bars 1 to 4. It is drawn at the right of the part in view, and follows a scroll.
TEST_F(PatternItemTest, TheProgressTextIsDrawnWhereThePatternIsInView) {
    // Its right end lies far beyond the view at both scroll positions used below, so text placed
    // at the pattern's end would never show.
    auto pattern = AddSingPattern(voice, 1920, 38400);  // x 192 to 4032 in a view 1000 wide
    pattern->AddNote(std::make_shared<Note>(0, 960, 60));
    SingingQueue::GetInstance()->Take(*pattern);
    SelectOnly({});
    auto* item = static_cast<SingPatternItem*>(ItemOf(pattern));
    auto queues = std::make_shared<WRSharedState>();
    RenderProgress* progress = RenderProgress::GetInstance();
    progress->WatchQueues(queues);
    // Leaves out the 4 pixels above the frame, as the item's own painting does.
    const QRectF frame(0, 4, item->boundingRect().width(), item->boundingRect().height() - 4);
    QWidget* viewport = view->viewport();
    // The strip above the state bar, in the viewport, as far as the item reaches into it.
    const QRect strip = view->mapFromScene(item->mapToScene(QRectF(frame.left(), frame.bottom() - 20,
                                                                    frame.width(), 16))).boundingRect()
                            .intersected(viewport->rect());
    // The strip ends 4 pixels above the frame's bottom. That keeps the state bar out of it, whose
    // colour also changes between the two pictures and would count as text.
    ASSERT_FALSE(strip.isEmpty());
    // Grabs the real viewport instead of using Render(), because the text's place depends on the
    // scroll position.
    const auto shot = [&](bool rendering) {
        queues->running.clear();
        pattern->ClearSegments();
        // 40 seconds are the pattern's 38400 ticks, so one fragment covers it all and is either
        // rendered or being rendered.
        pattern->SetSegment(7, 0.0, 40.0, !rendering);
        if (rendering) {
            auto fragment = std::make_shared<FragmentFeature>();
            fragment->set_hash_id(7);
            queues->running[kWRSingingTask].insert(7, fragment);
        }
        progress->Refresh();
        return viewport->grab().toImage();
    };
    // Pixels of the strip that differ between the pattern rendering and rendered.
    const auto text_pixels = [&](const QImage& with, const QImage& without, const QRect& where) {
        // The two pictures differ in the rendering state alone, so inside the strip a differing
        // pixel belongs to the progress text.
        int count = 0;
        for (int y = where.top(); y <= where.bottom(); ++y) {
            for (int x = where.left(); x <= where.right(); ++x) {
                count += with.pixel(x, y) != without.pixel(x, y) ? 1 : 0;
            }
        }
        return count;
    };
    // The second round shows that the text's place is computed anew after scrolling and not kept
    // from the first.
    for (const int scrolled : {0, 600}) {
        SCOPED_TRACE(scrolled);
        view->horizontalScrollBar()->setValue(scrolled);
        const QImage with = shot(true);
        ASSERT_EQ(item->ProgressText(), QStringLiteral("合成中 0%"));
        zerlin::test::KeepTestPicture(with, QStringLiteral("pattern_progress_in_view_%1.png").arg(scrolled));
        const QImage without = shot(false);
        const QRect shown = view->mapFromScene(item->mapToScene(item->ProgressTextRect(frame, viewport)))
                                .boundingRect();
        EXPECT_TRUE(viewport->rect().contains(shown)) << "the text's place is in view";
        // Drawn at the right of the view's part of the pattern.
        const QRect right(viewport->width() - 120, strip.top(), 120, strip.height());
        EXPECT_GT(text_pixels(with, without, right), 20);
    }
}

// The rendered voice is drawn inside the pattern from what the engine holds, and a fragment
// sung again replaces its drawing.
TEST_F(PatternItemTest, TheRenderedVoiceIsDrawnInsideThePatternAndFollowsReRendering) {
    pattern_a->AddNote(std::make_shared<Note>(0, 480, 60));  // thumbnails over x 0..48 only
    SingingQueue::GetInstance()->Take(*pattern_a);
    SelectOnly({});
    BasePatternItem* item = ItemOf(pattern_a);
    const int rate = audio::sdk::getSampleRate();
    const int engine_track = audio::sdk::addTrack(0);
    // The pattern's ticks 1920 to 9600 are seconds 2 to 10 in the engine.
    const int64_t engine_pattern = audio::sdk::addAISingerPattern(engine_track, 2.0, 10.0, 2.0, 10.0);
    // Links the document's pattern to the engine's. The outline is looked up through these ids, so
    // they have to be set before the first painting.
    pattern_a->pattern_id().set_engine_track_id(engine_track);
    pattern_a->pattern_id().set_engine_pattern_id(engine_pattern);
    // As many samples as the rate, so one second of constant 0.7, starting 1 second into the
    // pattern. A constant level gives a solid band that covers the middle row.
    const int64_t first = audio::sdk::addFragment(
        engine_track, engine_pattern, audio::test::MakeFragment(std::vector<float>(rate, 0.7f), rate, 1.0));
    ASSERT_GT(first, 0);

    const QColor frame_blue(0x50 * 0.8, 0xB9 * 0.8, 0xFA * 0.8);
    // White at 80/255 over the frame: (64, 148, 200) becomes (123, 181, 217).
    const QColor voice(frame_blue.red() + (255 - frame_blue.red()) * 80 / 255,
                       frame_blue.green() + (255 - frame_blue.green()) * 80 / 255,
                       frame_blue.blue() + (255 - frame_blue.blue()) * 80 / 255);
    const int middle = 1 + 34;  // the frame's middle row in the image
    auto read_outlines = [&] {
        // Outlines come in two steps: a first painting requests them and a later one draws them.
        // The spy exists before the request, so it cannot miss the answer. As this is a lambda, a
        // failed assertion leaves just the lambda.
        QSignalSpy read(VoiceOutlines::GetInstance(), &VoiceOutlines::SnChanged);
        Render(item, view->viewport());  // asks the engine on the pool
        ASSERT_TRUE(read.wait(5000));
    };
    read_outlines();
    QImage image = Render(item, view->viewport());
    zerlin::test::KeepTestPicture(image, QStringLiteral("pattern_voice.png"));
    // 1 s to 2 s of the pattern (0.1 px a tick at 960 ticks a second: x 96 to 192).
    EXPECT_TRUE(NearColor(image, 1 + 150, middle, voice, 6)) << "under the sung second";
    EXPECT_TRUE(NearColor(image, 1 + 450, middle, frame_blue)) << "nothing where nothing is sung";

    // Sung again elsewhere: the old drawing goes, the new one comes.
    ASSERT_TRUE(audio::sdk::removeFragment(engine_track, engine_pattern, first));
    audio::sdk::addFragment(engine_track, engine_pattern,
                            audio::test::MakeFragment(std::vector<float>(rate, 0.7f), rate, 4.0));
    // The calls above went straight to the engine. This signal reports a handled request, after
    // which the next painting has to read the outlines again.
    emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(
        WorkRenderingResponseEvent(WorkRenderingResponseEvent::kHandled));
    read_outlines();
    image = Render(item, view->viewport());
    zerlin::test::KeepTestPicture(image, QStringLiteral("pattern_voice_again.png"));
    // x 150 is second 1.56, inside the removed fragment; x 430 is second 4.48, inside the new one,
    // which spans x 384 to 480.
    EXPECT_TRUE(NearColor(image, 1 + 150, middle, frame_blue));
    EXPECT_TRUE(NearColor(image, 1 + 430, middle, voice, 6));
}

TEST_F(PatternItemTest, NoteRowsShrinkWithTheKeyRangeAndNarrowNotesStayVisible) {
    // 68 / 20 is 3.4, so rows are cut down to whole pixels, 3 each. The notes start 300 ticks, 30
    // px, apart, so each column holds one note.
    for (int key = 60; key < 80; ++key) {  // 20 keys in a 68-pixel frame: rows of 3 pixels
        pattern_a->AddNote(std::make_shared<Note>((key - 60) * 300, 2, key));  // 2 ticks = 0.2 px wide
    }
    SelectOnly({});
    const QImage image = Render(ItemOf(pattern_a), view->viewport());
    const QColor frame_blue(0x50 * 0.8, 0xB9 * 0.8, 0xFA * 0.8);
    // Key 79 (highest) is the top row at item y 4 + 4; key 60 the bottom row, 19 rows of 3 pixels lower.
    auto note_column = [&](int key) { return 1 + (key - 60) * 30; };
    // Item y 8 is image row 5 for key 79; key 60 lies at 5 + 19 * 3 = 62.
    auto note_top = [&](int key) { return 8 - 3 + (79 - key) * 3; };
    for (int key : {60, 70, 79}) {
        const int x = note_column(key);
        const QColor got = image.pixelColor(x, note_top(key) + 1);
        // Notes are darker than the frame here. A note drawn at its true 0.2 px would hardly
        // change the pixel, so a drop of more than 40 shows it was widened.
        EXPECT_LT(got.blue(), frame_blue.blue() - 40) << "key " << key << " is drawn at least a pixel wide";
    }
    // Four rows below the note's top is past its 3 pixels and in the row of key 69, whose note
    // starts 30 px further left.
    EXPECT_TRUE(NearColor(image, note_column(70), note_top(70) + 4, frame_blue)) << "three pixels high";
}

// The waveform of one channel as the drawing rules give it, written out independently.
QImage MonoGolden(const std::vector<float>& v, int a, int b, int x0, int x1, int h) {
    QImage image(x1 - x0, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const QRgb ink = qRgba(0x10, 0x12, 0x16, 255);
    auto set = [&](int x, int y) {
        // Clips to the image. The drawing rules rely on it: a sample of exactly 1 gives y = h, one
        // row too low.
        if (x >= 0 && x < image.width() && y >= 0 && y < h) {
            image.setPixel(x, y, ink);
        }
    };
    const long long n = static_cast<long long>(v.size());
    const long long w = b - a;
    const double d = double(n) / double(w);
    const int m = h / 2;
    for (int i = 0; i < x1 - x0 && d >= 1; ++i) {
        // Counts pixels from the start of the content, not of the image, so a scrolled part is a
        // cut of the whole drawing. The product is taken before dividing to keep precision.
        const long long c = std::min(((x0 - a) + i) * n / w, n - 1);
        if (d > 50) {
            const int k = int(d) / 2;
            // Starts inside out, so the first sample read replaces both extremes.
            float hi = -1, lo = 1;
            for (long long j = c - k; j < c + k; ++j) {
                if (j < 0 || j >= n) {
                    // A position outside the samples resets both extremes, dropping what was read
                    // before it; samples read after it count again.
                    hi = lo = 0;
                } else {
                    hi = std::max(hi, v[j]);
                    lo = std::min(lo, v[j]);
                }
            }
            // Both extremes are taken by size, so the band always crosses the middle row. With h
            // 68, extremes of 0.5 and 0.25 reach 17 rows up and 9 down, although both are
            // positive.
            const int up = int(std::roundf(std::fabs(hi) * h * 0.5f));
            const int down = int(std::roundf(std::fabs(lo) * h * 0.5f));
            for (int y = std::max(m - up, 0); y <= m + down && y < h; ++y) {
                set(i, y);
            }
        } else {
            // The window of d samples is centred on c and can pass either end of the data, hence
            // the clamp. Positive values go downward: 0.5 lands on row 51 of 68.
            for (long long j = (long long)(c - d / 2); j < (long long)(c + d / 2); ++j) {
                set(i, int((v[std::clamp(j, 0LL, n - 1)] + 1) * h * 0.5f));
            }
        }
    }
    if (d < 1) {
        // Whole pixels between two points: 480 samples over 960 pixels give 2.
        const int step = int(w / n);
        for (int x = 1; x0 + x < x1 - 1; x += step) {
            const float sample = v[std::min((long long)((x + x0 - a) * d), n - 1)];
            const int y = int((sample + 1) * h * 0.5f);
            for (int dx = -1; dx <= 1; ++dx) {
                // A point is a 3 by 3 block, without its upper row when y is 1 or 0. The stem
                // below then runs from the point's middle to the bottom.
                for (int dy = (y > 1 ? -1 : 0); dy <= 1; ++dy) {
                    set(x + dx, y + dy);
                }
            }
            for (int yy = y; yy < h; ++yy) {
                set(x, yy);
            }
        }
    }
    return image;
}

TEST_F(PatternItemTest, MonoWaveformsMatchTheirGoldensAtEachDensity) {
    // 9600 ticks of content at tick 0: 960 content pixels, the window shows the second half.
    clip->set_real_dur(9600);
    // The window is content pixels 480 to 960. Starting in the middle shows errors in the offset,
    // which a window at 0 would hide.
    clip->set_play_pos(4800);
    clip->set_play_dur(4800);
    clip->set_real_dur_seconds(10.0);
    clip->set_play_pos_seconds(5.0);
    clip->set_play_dur_seconds(5.0);
    clip->set_is_fragments_loaded(true);
    SelectOnly({});
    auto* item = dynamic_cast<AudioPatternItem*>(ItemOf(clip));
    ASSERT_NE(item, nullptr);
    state->UpdateAllPatternGeometry();

    // One density for each drawing rule: 96000, 9600 and 480 samples over 960 pixels. The sparse
    // one has to come last, as the checks after the loop look at its image.
    for (const double density : {100.0, 10.0, 0.5}) {
        SCOPED_TRACE(density);
        const int n = static_cast<int>(960 * density);
        std::list<std::vector<float>> channels(1);
        for (int j = 0; j < n; ++j) {
            // The two factors have unrelated periods, so a drawing shifted by some pixels does not
            // match by chance.
            channels.front().push_back(static_cast<float>(std::sin(j * 0.0123) * std::cos(j * 0.00071)));
        }
        // The golden's own copy, independent of what the pattern does with the list.
        const std::vector<float> samples = channels.front();
        clip->SetFragments(channels);
        // The key holds positions only and would be the same for the next density where the
        // geometry is unchanged, so this signal has to make the item drop its image.
        emit AudioBridge::GetInstance()->RefreshAudioPatternResult(clip);  // new samples, same geometry

        Render(item, view->viewport());
        ASSERT_TRUE(item->waveform_image());
        const auto key = item->cache_key();
        EXPECT_EQ(key[0], 0);
        EXPECT_EQ(key[1], 960);
        EXPECT_EQ(key[2], 480);
        // The image covers the overlap of the pattern's window (key 2 and 3) and the part in view
        // (key 4 and 5), and the golden has to be cut the same way.
        const int x0 = std::max(key[2], key[4]);
        const int x1 = std::min(key[3], key[5]);
        const QImage golden = MonoGolden(samples, key[0], key[1], x0, x1, 68);
        EXPECT_EQ(*item->waveform_image(), golden);

        const auto first = item->waveform_image();
        Render(item, view->viewport());
        EXPECT_EQ(item->waveform_image(), first) << "a repaint reuses the image";
    }
    // Half a sample per pixel: points every 2 pixels from x 1, each with a stem to the bottom.
    const QImage& sparse = *item->waveform_image();
    EXPECT_EQ(qAlpha(sparse.pixel(3, 67)), 255);
    EXPECT_EQ(qAlpha(sparse.pixel(4, 67)), 0);
    EXPECT_EQ(qAlpha(sparse.pixel(5, 67)), 255);
}

TEST_F(PatternItemTest, WaveformCacheFollowsTheViewAndSurvivesNoContentWidth) {
    // 96000 ticks are 9600 px, many times the view's width, so an image of the whole pattern would
    // stand out by its size.
    clip->set_real_dur(96000);
    clip->set_play_dur(96000);
    clip->set_real_dur_seconds(100.0);
    clip->set_play_dur_seconds(100.0);
    std::list<std::vector<float>> channels{std::vector<float>(96000, 0.5f), std::vector<float>(96000, -0.5f)};
    clip->SetFragments(channels);
    clip->set_is_fragments_loaded(true);
    clip->set_rising_falling_tone(1.5f);
    state->UpdateAllPatternGeometry();
    SelectOnly({});
    auto* item = dynamic_cast<AudioPatternItem*>(ItemOf(clip));

    Render(item, view->viewport());
    ASSERT_TRUE(item->waveform_image());
    const QImage& lanes = *item->waveform_image();
    EXPECT_LE(lanes.width(), view->viewport()->width()) << "only the visible part";
    // 10 samples per pixel: the first channel (0.5) in the upper lane, the second (-0.5) in the lower.
    EXPECT_EQ(qAlpha(lanes.pixel(10, 25)), 255);
    // Each channel gets a lane of 34 rows. 0.5 falls on row 1.5 * 17 = 25 of its lane and -0.5 on
    // row 8, so the lower lane is empty at 25; a mix-up of the channels would swap the two.
    EXPECT_EQ(qAlpha(lanes.pixel(10, 34 + 8)), 255);
    EXPECT_EQ(qAlpha(lanes.pixel(10, 34 + 25)), 0);
    const auto before = item->waveform_image();
    const int view_left = item->cache_key()[4];
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + 300);
    Render(item, view->viewport());
    EXPECT_NE(item->waveform_image(), before) << "scrolling computes the newly visible part";
    // The key counts in content pixels, so a scroll by 300 moves its left view edge by exactly
    // 300.
    EXPECT_EQ(item->cache_key()[4], view_left + 300);

    // No content: nothing to draw, and no division by zero.
    clip->set_real_dur(0);
    Render(item, view->viewport());
    // The old image must go as well; keeping it would show a waveform for content that no longer
    // exists.
    EXPECT_FALSE(item->waveform_image());

    // A whole shift is shown without decimals and a fraction keeps its digit.
    EXPECT_EQ(AudioPatternItem::PitchShiftLabel(-2.0f), QStringLiteral("-2"));
    EXPECT_EQ(AudioPatternItem::PitchShiftLabel(1.5f), QStringLiteral("1.5"));
}

}  // namespace
}  // namespace zerlin::test
