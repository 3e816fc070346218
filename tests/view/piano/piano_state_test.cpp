/*
 * Checks how the piano roll fits its view to the pattern it opens, and how committed note edits
 * reach the undo stack together with the pattern's curves. Open shows a pattern, and the tests
 * read pitches and ticks back from viewport pixels through the two scales. Note edits take two
 * steps: an op changes the note items, then CommitItemEdits turns the pending changes into undo
 * commands. The curve tests share a fixture that keeps the curves as they were before the edit, so
 * that an undo can be compared with the original values.
 */
#include <QGraphicsView>
#include <QUndoStack>

#include <cmath>
#include <cstring>

#include "center/user_work_center.h"
#include "document/document.h"
#include "document/model_notice.h"
#include "models/rendering/singing_queue.h"
#include "view/piano/note_drag_op.h"
#include "view/piano/piano_fixture.h"
#include "works/bean/curve_container.h"

namespace zerlin::test {
namespace {

using PianoStateTest = PianoFixture;

/// The pitch at the lower edge of viewport row y.
double PitchAtViewY(const PianoWidget& view, double y) {
    // SceneYToPitch takes scene coordinates, so the viewport row is first mapped through the
    // current scroll position.
    return view.GetScaleY()->SceneYToPitch(ScaledXAxis::MapViewYToScene(&view, y));
}

// With no notes to centre on, the view takes the middle of the key rows, 63.5. The tolerance of
// 1/19 is one pixel of a row, which is 19 pixels high at factor one.
TEST_F(PianoStateTest, EmptyPatternOpensAtFactorOneCentredOnTheMiddleRow) {
    Open(pattern_a);
    EXPECT_DOUBLE_EQ(view->GetScaleX()->factor(), 1);
    EXPECT_DOUBLE_EQ(view->GetScaleY()->factor(), 1);
    EXPECT_NEAR(PitchAtViewY(*view, viewport()->height() * 0.5), 63.5, 1.0 / 19);
    // Its play start is at the left edge.
    EXPECT_EQ(view->GetScaleX()->SceneXToTick(ScaledXAxis::MapViewXToScene(view.get(), 0)), kPatternStart);
}

// The selected item and the moved scroll bar act as witnesses: a rebuild of the scene or a new fit
// would lose one of them.
TEST_F(PianoStateTest, ReopeningChangesNothingAndEachPatternKeepsItsOwnView) {
    const auto a_note = AddNote(pattern_a, 0, 480, 60);
    AddNote(pattern_a, 480, 480, 72);
    AddNote(pattern_b, 0, 480, 50);
    Open(pattern_a);
    // Notes 60 and 72: centred on row 66.
    EXPECT_NEAR(PitchAtViewY(*view, viewport()->height() * 0.5), 66, 1.0 / 19);
    SingNoteItem* item = Item(a_note);
    ASSERT_NE(item, nullptr);
    item->setSelected(true);
    // 57 pixels is three rows of 19, enough to leave the centred position that the first open
    // chose.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + 57);
    // Copied by value, so whatever later opens write to the pattern cannot alter what it is
    // compared with.
    const SingPattern::ViewRange saved = pattern_a->view_range();
    const int scroll = view->verticalScrollBar()->value();

    Open(pattern_a);
    EXPECT_EQ(Item(a_note), item);
    EXPECT_TRUE(item->isSelected());
    EXPECT_EQ(view->verticalScrollBar()->value(), scroll);

    pattern_b->SetViewRange(11520, 13440, 50, 70);
    Open(pattern_b);
    EXPECT_EQ(Item(a_note), nullptr);
    // At factor one a tick is 0.1 pixels wide. Showing 1920 ticks in a viewport of 960 pixels
    // needs 0.5 pixels a tick, hence factor 5; likewise 20 rows in 380 pixels come to factor 1.
    EXPECT_NEAR(view->GetScaleX()->factor(), viewport()->width() / 1920.0 / 0.1, 1e-9);
    EXPECT_NEAR(view->GetScaleY()->factor(), viewport()->height() / 19.0 / 20, 1e-9);
    EXPECT_NEAR(view->GetScaleX()->SceneXToTick(ScaledXAxis::MapViewXToScene(view.get(), 0)), 11520, 20);
    // Viewport row 0 is the top edge, where the high end of the range belongs.
    EXPECT_NEAR(PitchAtViewY(*view, 0), 70, 0.1);
    // Opening B fitted the view without writing over what A or B remembered.
    EXPECT_EQ(pattern_b->view_range().start_tick, 11520);
    EXPECT_DOUBLE_EQ(pattern_b->view_range().high_pitch, 70);

    Open(pattern_a);
    const SingPattern::ViewRange restored = pattern_a->view_range();
    EXPECT_EQ(restored.start_tick, saved.start_tick);
    EXPECT_EQ(restored.end_tick, saved.end_tick);
    EXPECT_DOUBLE_EQ(restored.high_pitch, saved.high_pitch);
    EXPECT_NEAR(PitchAtViewY(*view, 0), saved.high_pitch, 0.1);
}

// Each range breaks one rule: low pitch above high, a negative start, no ticks at all, a pitch
// beyond 127. The single note on key 40 then decides the centre.
TEST_F(PianoStateTest, InvalidStoredRangesFallBackToTheNotesCentre) {
    AddNote(pattern_b, 0, 480, 40);
    for (const auto& range : {SingPattern::ViewRange{0, 1920, 70, 50}, SingPattern::ViewRange{-1, 1920, 50, 70},
                              SingPattern::ViewRange{0, 0, 50, 70}, SingPattern::ViewRange{0, 1920, 50, 128}}) {
        pattern_b->SetViewRange(range.start_tick, range.end_tick, range.low_pitch, range.high_pitch);
        // The pattern is closed first, since opening the one already shown keeps its view and
        // would not read the new range.
        controller->SwitchPattern(nullptr, nullptr);
        Open(pattern_b);
        EXPECT_DOUBLE_EQ(view->GetScaleY()->factor(), 1) << range.start_tick << " " << range.low_pitch;
        EXPECT_NEAR(PitchAtViewY(*view, viewport()->height() * 0.5), 40, 1.0 / 19);
    }
}

// Both values of the first argument are tried, the one the move tests pass and the one the edge
// stretch passes. Selecting a note does not count as an edit.
TEST_F(PianoStateTest, CommitWithoutPendingEditsPushesNothing) {
    const auto note = AddNote(pattern_a, 0, 480, 60);
    Open(pattern_a);
    Item(note)->setSelected(true);
    controller->CommitItemEdits(true, true, nullptr, true);
    controller->CommitItemEdits(false, true, nullptr, true);
    // An edit that ends where it began adds no child either.
    Item(note)->BeginEdit();
    // The edit was begun but nothing moved, so the commit has to close it without leaving an empty
    // step on the stack.
    controller->CommitItemEdits(true, true, nullptr, true);
    EXPECT_EQ(stack()->count(), 0);
    EXPECT_FALSE(Item(note)->IsEditing());
}

// Opens a pattern with one selected note over ticks 480 to 960. Its curves hold a ramp, a blank
// gap and an out-of-range value, so a single move meets each kind of value.
class PianoCurveMoveTest : public PianoFixture {
protected:
    void SetUp() override {
        PianoFixture::SetUp();
        note = AddNote(pattern_a, 480, 480, 60);
        auto& pitch = pattern_a->GetCurve(CurveContainer::kPitchCurve);
        // Edited pitch 60..61.5 over the note with a gap, one value above the editable range.
        for (int t = 480; t < 960; ++t) {
            // The ramp gives 60 at tick 480, 61 at 800 and just under 61.5 at 959. Ticks 600 to
            // 639 hold -1, the blank value.
            pitch[t] = (t >= 600 && t < 640) ? -1.0f : 60.0f + (t - 480) / 320.0f;
        }
        pitch[900] = 130.0f;
        pattern_a->GetCurve(CurveContainer::kVolumeCurve)[700] = 0.5f;
        // QList shares its data until one side is written to, so these copies keep the values from
        // before the edit.
        before_pitch = pitch;
        before_volume = pattern_a->GetCurve(CurveContainer::kVolumeCurve);
        Open(pattern_a);
        Item(note)->setSelected(true);
    }

    std::shared_ptr<Note> note;
    QList<float> before_pitch;
    QList<float> before_volume;
};

TEST_F(PianoCurveMoveTest, AWholeSemitoneMoveShiftsEditablePitchesAndKeepsGapsInOneStep) {
    // The first two arguments are the shift in ticks and the shift in keys.
    controller->keyboard_move_op()->MoveSelected(0, 2, false, nullptr);
    controller->CommitItemEdits(true, true, nullptr, true);
    // The note and its curve change share one step, so a single undo has to take back both.
    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->text(0), QStringLiteral("音高改变"));
    EXPECT_EQ(note->key_index(), 62);
    const auto& pitch = pattern_a->GetCurve(CurveContainer::kPitchCurve);
    for (int t = 480; t < 960; ++t) {
        const float old = before_pitch[t];
        // A 60 becomes 62, while the blank -1 and the 130 at tick 900 stay as they were.
        const float expected = (old >= 0 && old <= 127) ? old + 2 : old;
        ASSERT_FLOAT_EQ(pitch[t], expected) << "tick " << t;
    }
    EXPECT_EQ(pattern_a->GetCurve(CurveContainer::kVolumeCurve), before_volume);

    stack()->undo();
    EXPECT_EQ(note->key_index(), 60);
    EXPECT_EQ(pattern_a->GetCurve(CurveContainer::kPitchCurve), before_pitch);
}

// Values whose shift back is not exact: one bit lost crossing a power of two, a pitch of 0 moved
// down onto the blank value, values above the editable range that the shift back would take.
TEST_F(PianoCurveMoveTest, KeyMovesUndoBitForBitWhereTheShiftBackIsNotExact) {
    struct Case {
        int key_delta;
        float value;
    };
    // The float just below 64 plus 1 rounds to 65, and 65 minus 1 is 64, so arithmetic cannot
    // recover the lost bit. Likewise 127 plus 12 is 139, which a shift back limited to 0..127
    // would skip. Undo has to bring back the old values themselves.
    const Case cases[] = {{1, std::nextafter(64.0f, 0.0f)}, {-1, std::nextafter(64.0f, 128.0f)}, {-1, 0.0f},
                          {1, 128.0f},  {-1, -1.0f},  {12, 127.0f},
                          {1, 127.5f},  {-12, -0.5f}};
    for (const Case& c : cases) {
        auto& pitch = pattern_a->GetCurve(CurveContainer::kPitchCurve);
        // Even ticks take the value and odd ones keep the ramp and the gap, so neighbouring ticks
        // mix both.
        for (int t = 480; t < 960; t += 2) {
            pitch[t] = c.value;
        }
        const QList<float> before = pitch;
        // The second round starts from what the first undo left, so anything not restored would
        // show up here.
        for (int round = 0; round < 2; ++round) {
            controller->keyboard_move_op()->MoveSelected(0, c.key_delta, false, nullptr);
            controller->CommitItemEdits(true, true, nullptr, true);
            const auto& moved = pattern_a->GetCurve(CurveContainer::kPitchCurve);
            for (int t = 480; t < 960; ++t) {
                const float old = before[t];
                ASSERT_EQ(moved[t], old >= 0 && old <= 127 ? old + c.key_delta : old) << c.value << " tick " << t;
            }
            stack()->undo();
            // A byte comparison also tells 0 from -0, which == treats as equal.
            ASSERT_EQ(0, std::memcmp(pattern_a->GetCurve(CurveContainer::kPitchCurve).constData(), before.constData(),
                                     before.size() * sizeof(float)))
                << c.key_delta << " " << c.value << " round " << round;
            // Redone from the stack, then undone again: the same values both ways.
            stack()->redo();
            stack()->undo();
            ASSERT_EQ(0, std::memcmp(pattern_a->GetCurve(CurveContainer::kPitchCurve).constData(), before.constData(),
                                     before.size() * sizeof(float)));
        }
        // Drops the undone commands, so the next case starts with an empty stack.
        stack()->clear();
    }
}

// A key move, its undo and its redo each tell that the pattern's curves changed: the pitch line
// is drawn again and the pattern is sung again.
TEST_F(PianoCurveMoveTest, AKeyMoveItsUndoAndItsRedoTellThePatternsCurvesChanged) {
    int told = 0;
    const QMetaObject::Connection listening =
        QObject::connect(CurrentDocument(), &Document::Changed, [&](const ModelNotice& notice) {
            // Both conditions guard the 1, because && binds tighter than the conditional operator.
            told += notice.what == ModelNotice::What::kCurvesChanged && notice.pattern == pattern_a ? 1 : 0;
        });
    controller->keyboard_move_op()->MoveSelected(0, 2, false, nullptr);
    controller->CommitItemEdits(true, true, nullptr, true);
    EXPECT_GE(told, 1) << "move";
    for (const bool undo : {true, false}) {
        // Reset before each direction, so the undo's notices cannot pass for the redo's.
        told = 0;
        undo ? stack()->undo() : stack()->redo();
        EXPECT_GE(told, 1) << (undo ? "undo" : "redo");
    }
    // The lambda refers to the local counter, so the connection has to end before the test
    // returns.
    QObject::disconnect(listening);
    // The queue is a singleton and could carry what these edits queued into another test.
    SingingQueue::GetInstance()->Clear();
}

// A group redone before it is pushed (as quantize does) is redone again by the push.
TEST_F(PianoCurveMoveTest, AKeyMoveRedoneBeforeItsPushShiftsOnce) {
    controller->keyboard_move_op()->MoveSelected(0, 3, false, nullptr);
    auto* group = new QUndoCommand;
    // With a parent given and the last argument false, the commands become children of the group
    // and nothing is pushed yet.
    controller->CommitItemEdits(true, true, group, false);
    group->redo();
    // QUndoStack::push calls redo itself, so the children run a second time. Tick 480 has to read
    // 63, not 66.
    stack()->push(group);
    const auto& pitch = pattern_a->GetCurve(CurveContainer::kPitchCurve);
    EXPECT_FLOAT_EQ(pitch[480], before_pitch[480] + 3);
    stack()->undo();
    EXPECT_EQ(pattern_a->GetCurve(CurveContainer::kPitchCurve), before_pitch);
}

// Ticks 480 to 960 move to 720 to 1200, so the old and new places overlap from 720 to 960. Tick
// 960 has to receive the old value of 720, not one already overwritten by the move.
TEST_F(PianoCurveMoveTest, ATimeMoveCarriesAllCurvesAndClearsTheOldPlace) {
    controller->keyboard_move_op()->MoveSelected(240, 0, false, nullptr);
    controller->CommitItemEdits(true, true, nullptr, true);
    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(note->start_pos(), 720);
    const auto& pitch = pattern_a->GetCurve(CurveContainer::kPitchCurve);
    for (int t = 480; t < 720; ++t) {
        ASSERT_FLOAT_EQ(pitch[t], -1.0f) << "tick " << t;
    }
    for (int t = 720; t < 1200; ++t) {
        ASSERT_FLOAT_EQ(pitch[t], before_pitch[t - 240]) << "tick " << t;
    }
    // The volume point set at tick 700 lands 240 ticks later.
    EXPECT_FLOAT_EQ(pattern_a->GetCurve(CurveContainer::kVolumeCurve)[940], 0.5f);

    // Undo runs the two segment writes in reverse, so the overlap comes back whole.
    stack()->undo();
    EXPECT_EQ(note->start_pos(), 480);
    EXPECT_EQ(pattern_a->GetCurve(CurveContainer::kPitchCurve), before_pitch);
    EXPECT_EQ(pattern_a->GetCurve(CurveContainer::kVolumeCurve), before_volume);
}

TEST_F(PianoCurveMoveTest, StretchingOneEdgeLeavesTheCurves) {
    NoteDragOp op(controller.get());
    // The edge is given in scene pixels, counted from the start of the timeline and not of the
    // pattern. Tick 1440 less the note's start of 480 gives the new width of 960.
    op.DragRightEdge(Item(note), (kPatternStart + 1440) * px());
    controller->CommitItemEdits(false, true, nullptr, true);
    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(note->width_pos(), 960);
    EXPECT_EQ(pattern_a->GetCurve(CurveContainer::kPitchCurve), before_pitch);
}

// With two singing tracks the choice is ambiguous, so it hangs on the track that is open in the
// roll.
TEST_F(PianoStateTest, RecordTargetIsTheOpenTrackAndForgottenWithTheRoll) {
    auto other = std::make_shared<SingTrack>(QStringLiteral("#FF3A3A"), QStringLiteral("singer-b"));
    work->AddTrack(other);
    AudioControl* transport = AudioControl::GetInstance();
    EXPECT_FALSE(transport->SelectRecordTarget());  // two singing tracks and nothing open
    Open(pattern_a);
    EXPECT_TRUE(transport->SelectRecordTarget());
    EXPECT_EQ(transport->GetRecordTarget(), track);

    // The transport outlives the roll; its callback must not reach a deleted controller.
    view.reset();
    controller.reset();
    // Both tracks are still in the work, so a false here shows that the choice came from the roll
    // and went with it.
    EXPECT_FALSE(transport->SelectRecordTarget());
}

}  // namespace
}  // namespace zerlin::test
