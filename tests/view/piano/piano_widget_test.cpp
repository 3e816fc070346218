/*
 * Drives a piano roll view with synthetic mouse, wheel and focus events, then checks what they
 * leave in the pattern, the undo stack, the scene and the playhead. Except for the focus test,
 * each test opens pattern A and sends its events at viewport points that At() builds from an
 * absolute tick and a key row. Note positions are stored in pattern ticks, so kPatternStart is
 * added to the input and is absent from the expected start values. Tool 1 is the pen and tool 0 is
 * select. The event centre, toast, tool picker and clipboard are singletons, so state staged by
 * one step can be seen by the next.
 */
#include <algorithm>

#include <QFocusEvent>
#include <QSignalSpy>
#include <QGraphicsItem>
#include <QTest>
#include <QUndoStack>

#include "app/services/track_module_service.h"
#include "center/sensor_center.h"
#include "view/clipboard/zl_clip_board.h"
#include "view/piano/piano_fixture.h"
#include "view/piano/piano_roll_widget.h"
#include "view/piano/piano_state.h"
#include "view/piano/voice_outline_item.h"
#include "view/widget/zl_toast.h"
#include "works/bean/note.h"
#include "works/bean/tone.h"

namespace zerlin::test {
namespace {

using PenTest = PianoFixture;

TEST_F(PenTest, ADragDrawsOneNoteThatOneUndoRemoves) {
    Open(pattern_a);
    UseTool(1);
    // One event stands for ten drawn notes: this drag draws the tenth.
    while (SensorCenter::GetInstance()->draw_note_count() != 9) {
        SensorCenter::GetInstance()->TrackDrawNote();
    }
    // Discards what the counting loop staged, so the draw_note event checked further down can only
    // come from the drag.
    SensorCenter::GetInstance()->TakeStagedEvents();
    Drag(viewport(), At(kPatternStart, 60), At(kPatternStart + 960, 60), Qt::LeftButton);

    ASSERT_EQ(pattern_a->GetNoteCount(), 1);
    const auto note = pattern_a->GetNote(0);
    EXPECT_EQ(note->start_pos(), 0);
    EXPECT_EQ(note->width_pos(), 960);
    EXPECT_EQ(note->key_index(), 60);
    EXPECT_EQ(note->lyric(), QStringLiteral("啦"));
    EXPECT_EQ(note->pronouncing(), QStringLiteral("la"));
    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->text(0), QStringLiteral("添加音符"));
    ASSERT_NE(Item(note), nullptr);
    EXPECT_TRUE(Item(note)->isSelected());
    // The playhead works in absolute ticks, so it lands on kPatternStart although the note's own
    // start is 0.
    EXPECT_EQ(PlayTick(), kPatternStart);
    // Only the committed note's item (with its lyric and pinyin rows) is left in the scene, beside
    // the pattern's rendered voice, which is always there.
    const auto drawn = [this] {
        const QList<QGraphicsItem*> items = view->GetPianoScene()->items();
        // Child items are skipped because a note's rows hang under its item; counting top-level
        // items gives one per note.
        return std::count_if(items.begin(), items.end(), [this](QGraphicsItem* i) {
            return i->parentItem() == nullptr && i != controller->voice_item();
        });
    };
    ASSERT_NE(controller->voice_item(), nullptr);
    EXPECT_EQ(drawn(), 1);
    const auto events = SensorCenter::GetInstance()->TakeStagedEvents();
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last().name, QStringLiteral("draw_note"));

    stack()->undo();
    EXPECT_EQ(pattern_a->GetNoteCount(), 0);
    EXPECT_EQ(drawn(), 0);
}

// One stroke and the note it must leave. The press and release ticks are pattern ticks too; the
// test adds kPatternStart to them.
struct PenCase {
    const char* name;
    int press_tick;
    int release_tick;
    bool ctrl;
    int expected_start;  // pattern ticks
    int expected_length;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of the raw bytes of the struct.
void PrintTo(const PenCase& c, std::ostream* out) { *out << c.name; }

class PenStrokeTest : public PianoFixture, public ::testing::WithParamInterface<PenCase> {};

TEST_P(PenStrokeTest, StartAndLengthFollowTheGrid) {
    const PenCase& c = GetParam();
    Open(pattern_a);
    UseTool(1);
    const Qt::KeyboardModifiers modifiers = c.ctrl ? Qt::ControlModifier : Qt::NoModifier;
    HoldCtrl(view.get(), c.ctrl);
    Drag(viewport(), At(kPatternStart + c.press_tick, 64), At(kPatternStart + c.release_tick, 64), Qt::LeftButton,
         modifiers);
    // Comes before the first ASSERT, because a failing ASSERT returns from the test body and would
    // skip it.
    HoldCtrl(view.get(), false);
    ASSERT_EQ(pattern_a->GetNoteCount(), 1) << c.name;
    EXPECT_EQ(pattern_a->GetNote(0)->start_pos(), c.expected_start) << c.name;
    EXPECT_EQ(pattern_a->GetNote(0)->width_pos(), c.expected_length) << c.name;
    EXPECT_EQ(pattern_a->GetNote(0)->key_index(), 64) << c.name;
}

// The grid step is 120 ticks. A press at 2530 snaps to 21 * 120 = 2520, and a release at 3010
// snaps to 3000, so the last case has length 3000 - 2520 = 480. A click or a leftward drag would
// give zero or less, and one step of 120 is kept instead.
INSTANTIATE_TEST_SUITE_P(
    Strokes, PenStrokeTest,
    ::testing::Values(PenCase{"a click gives one grid step at the snapped tick", 2530, 2530, false, 2520, 120},
                      PenCase{"with Ctrl the start is the exact tick", 2530, 2530, true, 2530, 120},
                      PenCase{"dragging left of the start keeps one grid step", 2530, 1200, false, 2520, 120},
                      PenCase{"the length grows with the snapped pointer", 2530, 3010, false, 2520, 480}));

TEST_F(PenTest, InARapPatternTheNoteTakesTheTonic) {
    pattern_a->set_rap_type(1);
    work->GetToneByTick(0)->set_tone(QStringLiteral("G大调"));
    Open(pattern_a);
    UseTool(1);
    Drag(viewport(), At(kPatternStart + 960, 72), At(kPatternStart + 960, 72), Qt::LeftButton);
    ASSERT_EQ(pattern_a->GetNoteCount(), 1);
    // The stroke was made on row 72, but the expected key depends only on the tone set at tick 0.
    EXPECT_EQ(pattern_a->GetNote(0)->key_index(), KeyNameToTonic(QStringLiteral("G大调")));
}

// The pattern spans real_dur ticks, of which the window from play_pos, play_dur ticks long, is
// played. Growing may change the span, the window or both.
struct GrowCase {
    const char* name;
    int play_pos;    // the pattern trimmed at its start by this much
    int press_tick;  // pattern ticks
    int release_tick;
    int real_dur;  // the span after the stroke
    int new_play_pos;
    int play_dur;
};

void PrintTo(const GrowCase& c, std::ostream* out) { *out << c.name; }

class PenGrowTest : public PianoFixture, public ::testing::WithParamInterface<GrowCase> {};

// A stroke past the pattern used to be dropped without a word.
TEST_P(PenGrowTest, APatternGrowsToSoundTheNoteInTheSameStep) {
    const GrowCase& c = GetParam();
    pattern_a->set_play_pos(c.play_pos);
    // Keeps the window's end at 7680 whatever the trim: a play_pos of 960 leaves a play_dur of
    // 6720.
    pattern_a->set_play_dur(7680 - c.play_pos);
    // Created after the trim above, so that only changes from here on are counted.
    QSignalSpy spans(TrackModuleService::GetInstance(), &TrackModuleService::SnPatternSpanChanged);
    Open(pattern_a);
    UseTool(1);
    Drag(viewport(), At(kPatternStart + c.press_tick, 60), At(kPatternStart + c.release_tick, 60), Qt::LeftButton);

    ASSERT_EQ(pattern_a->GetNoteCount(), 1);
    const auto note = pattern_a->GetNote(0);
    EXPECT_EQ(note->state(), Note::kStateValid) << "inside the played window, so it sings";
    EXPECT_EQ(pattern_a->real_dur(), c.real_dur);
    EXPECT_EQ(pattern_a->play_pos(), c.new_play_pos);
    EXPECT_EQ(pattern_a->play_dur(), c.play_dur);
    // Either change counts as growth. Uncovering a trimmed start moves play_pos from 960 to 480
    // while real_dur stays 7680, and that must still be signalled once.
    const bool grown = c.real_dur != 7680 || c.new_play_pos != c.play_pos;
    EXPECT_EQ(spans.count(), grown ? 1 : 0) << "the arrangement is told of a change only";
    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->text(0), QStringLiteral("添加音符"));

    // The note and the growth share one command, so a single undo has to restore the span and the
    // window as well as remove the note.
    stack()->undo();
    EXPECT_EQ(pattern_a->GetNoteCount(), 0);
    EXPECT_EQ(pattern_a->real_dur(), 7680);
    EXPECT_EQ(pattern_a->play_pos(), c.play_pos);
    EXPECT_EQ(pattern_a->play_dur(), 7680 - c.play_pos);
    stack()->redo();
    EXPECT_EQ(pattern_a->GetNoteCount(), 1);
    EXPECT_EQ(pattern_a->real_dur(), c.real_dur);
}

// Past the end, the note runs from 7920 to 8640, so the span and the window both stretch to 8640.
// In the trimmed case the note starts at 480, before the window's 960; play_pos moves back to 480
// and play_dur becomes 7200, which leaves the end at 7680.
INSTANTIATE_TEST_SUITE_P(
    Strokes, PenGrowTest,
    ::testing::Values(GrowCase{"past the end", 0, 7680 + 240, 7680 + 960, 8640, 0, 8640},
                      GrowCase{"into a trimmed start", 960, 480, 720, 7680, 480, 7200},
                      GrowCase{"inside needs nothing", 0, 480, 720, 7680, 0, 7680}));

TEST_F(PenTest, BeforeThePatternItSaysWhyAndWithNothingOpenNothingHappens) {
    UseTool(1);
    Open(pattern_a);
    Drag(viewport(), At(kPatternStart - 960, 60), At(kPatternStart - 480, 60), Qt::LeftButton);
    EXPECT_EQ(ZLToast::GetInstance()->CurrentText(),
              QStringLiteral("分片开始之前不能画音符：请在分片范围内绘制，或在编曲区把分片向左移动"));
    Singleton<ZLToast>::DestroyInstance();
    // With no pattern open, the next drag covers ticks that lie inside pattern A and must still
    // leave it alone. The checks after it cover both drags, since nothing is reset in between.
    controller->SwitchPattern(nullptr, nullptr);
    Drag(viewport(), At(kPatternStart + 960, 60), At(kPatternStart + 1920, 60), Qt::LeftButton);
    EXPECT_EQ(pattern_a->GetNoteCount(), 0);
    EXPECT_EQ(stack()->count(), 0);
    EXPECT_EQ(PlayTick(), 0);
}

using PianoViewTest = PianoFixture;

TEST_F(PianoViewTest, CtrlShiftWheelZoomsRowsAroundThePointerWithinLimits) {
    Open(pattern_a);
    const QPoint pointer = At(kPatternStart + 2000, 60);
    // Evaluated afresh at each call: the viewport pixel stays fixed while the scale changes, so an
    // equal result means the zoom held the pitch under the pointer.
    const auto pitch_under = [&] {
        return view->GetScaleY()->SceneYToPitch(ScaledXAxis::MapViewYToScene(view.get(), pointer.y()));
    };
    const double before = pitch_under();
    // Row 60 covers pitches 60 to 61 and At() aims at its middle; the tolerance absorbs rounding
    // to whole pixels.
    ASSERT_NEAR(before, 60.5, 0.1);
    SendWheel(viewport(), pointer, QPoint(0, 120), Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_NEAR(view->RowHeight(), 19 * 1.2, 1e-9);
    // The allowed drift is one pixel expressed in pitch, about 0.044 at a row height of 22.8.
    EXPECT_NEAR(pitch_under(), before, 1.0 / view->RowHeight());
    EXPECT_DOUBLE_EQ(view->GetScaleX()->factor(), 1) << "the time axis stays";

    // More notches than needed: at 1.2 a notch, 19 * 1.2^11 is about 141, already over the limit
    // of 128. The surplus shows that the height stays at the limit.
    for (int i = 0; i < 30; ++i) {
        SendWheel(viewport(), pointer, QPoint(0, 120), Qt::ControlModifier | Qt::ShiftModifier);
    }
    EXPECT_DOUBLE_EQ(view->RowHeight(), 128);
    for (int i = 0; i < 40; ++i) {
        SendWheel(viewport(), pointer, QPoint(0, -120), Qt::ControlModifier | Qt::ShiftModifier);
    }
    EXPECT_DOUBLE_EQ(view->RowHeight(), 8);
    // Here 128 is the number of key rows, not the maximum row height checked above.
    EXPECT_EQ(view->GetKeyColumn()->height(), 128 * 8) << "the key column follows the rows";
}

TEST_F(PianoViewTest, ThePenTurnsRubberBandAndClickToSeekOff) {
    Open(pattern_a);
    const QPoint empty = At(490, 60);  // left of the pattern, where the pen draws nothing
    UseTool(1);
    EXPECT_EQ(view->dragMode(), QGraphicsView::NoDrag);
    Drag(viewport(), empty, empty, Qt::LeftButton);
    EXPECT_EQ(PlayTick(), 0);
    const QCursor pen = viewport()->cursor();
    EXPECT_EQ(pen.shape(), Qt::BitmapCursor);
    EXPECT_EQ(pen.hotSpot(), QPoint(6, 20));
    const QImage image = pen.pixmap().toImage();
    // The image is measured in device pixels, so it is divided by the pixel ratio; at a ratio of
    // 2, a 48 by 48 image passes.
    EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(24, 24));
    bool drawn = false;
    // An image of the right size could still be fully transparent, so this searches for one pixel
    // with some alpha and stops at the first.
    for (int y = 0; y < image.height() && !drawn; ++y) {
        for (int x = 0; x < image.width() && !drawn; ++x) {
            drawn = qAlpha(image.pixel(x, y)) > 0;
        }
    }
    EXPECT_TRUE(drawn) << "the cursor image comes from the resources";

    UseTool(0);
    EXPECT_EQ(view->dragMode(), QGraphicsView::RubberBandDrag);
    EXPECT_EQ(viewport()->cursor().shape(), Qt::ArrowCursor);
    Drag(viewport(), empty, empty, Qt::LeftButton);
    // Integer arithmetic from left to right: 490 / 120 is 4, and 4 * 120 is 480, the grid line at
    // which the seek lands.
    EXPECT_EQ(PlayTick(), 490 / 120 * 120);
}

TEST_F(PianoViewTest, RightClickOnEmptySpaceOpensTheToolPickerButNotOnANote) {
    const auto note = AddNote(pattern_a, 480, 480, 60);
    Open(pattern_a);
    UseTool(1);
    MenuEditObj* picker = MenuEditObj::GetInstance();
    // Tick 700 falls inside the note, which covers 480 to 960 on row 60.
    const QPoint on_note = At(kPatternStart + 700, 60);
    SendMouse(viewport(), QEvent::MouseButtonPress, on_note, Qt::RightButton, Qt::RightButton);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_TRUE(Item(note)->isSelected());
    SendMouse(viewport(), QEvent::MouseButtonRelease, on_note, Qt::RightButton, Qt::NoButton);

    const QPoint empty = At(kPatternStart + 3000, 70);
    SendMouse(viewport(), QEvent::MouseButtonPress, empty, Qt::RightButton, Qt::RightButton);
    EXPECT_TRUE(picker->isVisible());
    // The picker opens with the pointer on its first button: select, for the notes area.
    EXPECT_EQ(picker->GetHoverTool(), 0);
    // Releasing the button is what chooses: the hovered tool 0 replaces the pen, the picker closes
    // and the view gets its rubber band back.
    SendMouse(viewport(), QEvent::MouseButtonRelease, empty, Qt::RightButton, Qt::NoButton);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(picker->GetTool(1), 0);
    EXPECT_EQ(view->dragMode(), QGraphicsView::RubberBandDrag);
}

TEST_F(PianoViewTest, FocusTellsTheClipboardWhichAreaIsActive) {
    // Sent straight to the view, so the result does not depend on the window system giving the
    // test window focus. sendEvent delivers synchronously and takes no ownership, so events on the
    // stack are fine.
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(view.get(), &in);
    EXPECT_EQ(ZLClipBoard::GetInstance()->focus_type(), ZLClipBoard::kFocusNotes);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(view.get(), &out);
    EXPECT_EQ(ZLClipBoard::GetInstance()->focus_type(), ZLClipBoard::kFocusNone);
}

}  // namespace
}  // namespace zerlin::test
