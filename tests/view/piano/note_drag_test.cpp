/*
 * Checks the limits of dragging notes and how a drag reaches the model. The parameterised test
 * calls the drag operation directly and reads the pending values from the note items, without
 * committing anything. The gesture tests send mouse events to the viewport instead, where the
 * items show the pending change and the release writes it to the notes as one undo step. They also
 * cover drags that must change nothing.
 */
#include <QTest>
#include <QUndoStack>

#include "view/piano/note_drag_op.h"
#include "view/piano/piano_fixture.h"

namespace zerlin::test {
namespace {

enum class DragKind { kMoveKeys, kMoveTicks, kRightEdge, kLeftEdge, kConsonant, kBreath };

struct ClampCase {
    const char* name;
    DragKind kind;
    // Move deltas, or the pointer's pattern tick for the other drags.
    int value;
    // For moves this is the shift really applied, for edge drags the resulting note length, and
    // for the last two kinds the length of that part, in ticks.
    int expected;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name instead
// of the raw bytes of the struct.
void PrintTo(const ClampCase& c, std::ostream* out) { *out << c.name; }

// Pattern A holds notes at ticks 30 (key 60), 960 (key 2) and 1920 (key 64), each 480 long.
class DragClampTest : public PianoFixture, public ::testing::WithParamInterface<ClampCase> {
protected:
    // The positions set the limits: the first note can go left by 30 ticks at most, the one at key
    // 2 can go down by 2, and the highest at key 64 can go up by 63 to reach 127.
    void SetUp() override {
        PianoFixture::SetUp();
        first = AddNote(pattern_a, 30, 480, 60);
        low = AddNote(pattern_a, 960, 480, 2);
        last = AddNote(pattern_a, 1920, 480, 64);
        Open(pattern_a);
    }
    // The small offset puts the point just past the tick's left boundary, so a rounding error
    // cannot turn it into the tick before.
    double SceneX(int pattern_tick) const { return (kPatternStart + pattern_tick) * px() + 0.05; }

    std::shared_ptr<Note> first;
    std::shared_ptr<Note> low;
    std::shared_ptr<Note> last;
};

TEST_P(DragClampTest, PendingValueStaysWithinItsLimit) {
    const ClampCase& c = GetParam();
    NoteDragOp op(controller.get());
    int result = 0;
    switch (c.kind) {
        case DragKind::kMoveKeys:
        case DragKind::kMoveTicks:
            for (const auto& note : {first, low, last}) {
                Item(note)->setSelected(true);
            }
            if (c.kind == DragKind::kMoveKeys) {
                op.MoveSelected(0, c.value, true, nullptr);
                // The model is unchanged at this point, so the difference between pending and
                // stored key is the shift after clamping.
                result = Item(first)->pending_key() - first->key_index();
                EXPECT_EQ(Item(low)->pending_key(), 2 + result);
            } else {
                op.MoveSelected(c.value, 0, true, nullptr);
                result = Item(first)->EffectiveStart() - first->start_pos();
                EXPECT_EQ(Item(last)->EffectiveStart(), 1920 + result) << "the group keeps its shape";
            }
            break;
        case DragKind::kRightEdge:
        case DragKind::kLeftEdge:
            // With this on, the pointer's tick could be pulled elsewhere, and cases one tick apart
            // such as 44 and 45 could not be told apart.
            work->set_is_open_adsorb(false);
            Item(first)->setSelected(true);
            if (c.kind == DragKind::kRightEdge) {
                op.DragRightEdge(Item(first), SceneX(c.value));
            } else {
                op.DragLeftEdge(Item(first), SceneX(c.value));
            }
            result = Item(first)->EffectiveLength();
            break;
        case DragKind::kConsonant:
        case DragKind::kBreath:
            // The last note starts at 1920, which leaves more than a second of room before it. The
            // limits of 960 and 768 ticks are therefore reached before the start of the pattern.
            Item(last)->setSelected(true);
            if (c.kind == DragKind::kConsonant) {
                op.DragConsonant(Item(last), SceneX(c.value));
                result = Item(last)->EffectiveConsonantLen();
            } else {
                op.DragBreath(Item(last), SceneX(c.value));
                result = Item(last)->EffectiveSpLen();
            }
            break;
    }
    EXPECT_EQ(result, c.expected) << c.name;
}

// The first note spans 30 to 510. A right edge at 44 leaves 14 ticks and at 45 leaves 15, while a
// left edge at 496 leaves 14 and at 495 leaves 15, so the shortest accepted length is 15. A length
// below that is refused and the old 480 stays. For the consonant, 1920 minus 1620 gives 300, and a
// pointer past the note's start still gives 1.
INSTANTIATE_TEST_SUITE_P(
    Limits, DragClampTest,
    ::testing::Values(ClampCase{"down 5 with a note at key 2 moves all by 2", DragKind::kMoveKeys, -5, -2},
                      ClampCase{"up 200 stops at key 127 for the highest", DragKind::kMoveKeys, 200, 63},
                      ClampCase{"-100 with the first note 30 ticks in moves by -30", DragKind::kMoveTicks, -100, -30},
                      ClampCase{"right edge to a length of 14 keeps the old length", DragKind::kRightEdge, 44, 480},
                      ClampCase{"right edge to a length of 15 is taken", DragKind::kRightEdge, 45, 15},
                      ClampCase{"left edge to a length of 14 keeps the old length", DragKind::kLeftEdge, 496, 480},
                      ClampCase{"left edge to a length of 15 is taken", DragKind::kLeftEdge, 495, 15},
                      ClampCase{"left edge before the pattern start is refused", DragKind::kLeftEdge, -10, 480},
                      ClampCase{"consonant stops one second (960 ticks) before", DragKind::kConsonant, 0, 960},
                      ClampCase{"consonant of 300 ticks", DragKind::kConsonant, 1620, 300},
                      ClampCase{"breath stops 0.8 s (768 ticks) before", DragKind::kBreath, 0, 768},
                      ClampCase{"consonant dragged past the start gives 1", DragKind::kConsonant, 2000, 1},
                      ClampCase{"breath dragged past the start gives 1", DragKind::kBreath, 1921, 1}));

using NoteGestureTest = PianoFixture;

TEST_F(NoteGestureTest, AMoveDragIsOneUndoStepThatOneUndoTakesBack) {
    const auto note = AddNote(pattern_a, 480, 480, 60);
    Open(pattern_a);
    // Tick 700 is well inside the note, which spans 480 to 960, so the press starts a move and not
    // a stretch.
    const QPoint from = At(kPatternStart + 700, 60);
    const QPoint to = At(kPatternStart + 700 + 480, 62);
    // The three events are sent one by one, so that the pending state can be checked between the
    // move and the release.
    SendMouse(viewport(), QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    SendMouse(viewport(), QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(Item(note)->IsEditing());
    EXPECT_EQ(Item(note)->drag_mode(), SingNoteItem::kMove);
    EXPECT_EQ(note->start_pos(), 480) << "the model waits for the release";
    SendMouse(viewport(), QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);

    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->text(0), QStringLiteral("音符位置、音高改变"));
    EXPECT_EQ(note->start_pos(), 960);
    EXPECT_EQ(note->key_index(), 62);
    EXPECT_FALSE(Item(note)->IsEditing());
    stack()->undo();
    EXPECT_EQ(note->start_pos(), 480);
    EXPECT_EQ(note->key_index(), 60);
}

TEST_F(NoteGestureTest, GrabbingNearAnEdgeStretchesFromThatEdge) {
    const auto note = AddNote(pattern_a, 480, 480, 60);
    Open(pattern_a);
    // 2 px inside the left edge, dragged 120 ticks to the right.
    const QPoint from = At(kPatternStart + 480, 60) + QPoint(2, 0);
    // Both ends carry the same offset of 2 px, so the edge travels exactly 120 ticks. The right
    // end stays at 960, which makes the new length 960 - 600 = 360.
    Drag(viewport(), from, At(kPatternStart + 600, 60) + QPoint(2, 0), Qt::LeftButton);
    EXPECT_EQ(note->start_pos(), 600);
    EXPECT_EQ(note->width_pos(), 360);
    EXPECT_EQ(stack()->count(), 1);
}

TEST_F(NoteGestureTest, ATinyDragMovesNothingAndSeeksToTheSnappedTick) {
    const auto note = AddNote(pattern_a, 480, 480, 60);
    Open(pattern_a);
    const QPoint from = At(kPatternStart + 710, 60);
    // Well under half the drag distance (Manhattan length).
    const int step = std::max(0, QApplication::startDragDistance() / 2 - 1);
    Drag(viewport(), from, from + QPoint(step, 0), Qt::LeftButton);
    EXPECT_EQ(note->start_pos(), 480);
    EXPECT_EQ(stack()->count(), 0);
    // One pixel is 10 ticks here, and the integer division rounds down to a multiple of 120. With
    // a step of 4 px and the pattern at 1920, tick 2670 becomes 2640.
    EXPECT_EQ(PlayTick(), (kPatternStart + 710 + step * 10) / 120 * 120);
}

TEST_F(NoteGestureTest, NothingMovesWhileTheTransportRefusesEdits) {
    const auto note = AddNote(pattern_a, 480, 480, 60);
    Open(pattern_a);
    // The reply is not awaited here, so the transport is still busy when the drag arrives.
    AudioControl::GetInstance()->RequestParams(false);  // waits for the rendering reply
    // Without this check the test could pass for another reason than the refusal.
    ASSERT_FALSE(AudioControl::GetInstance()->CanOperate());
    // The same gesture would otherwise move the note by 1000 ticks and 6 keys, far beyond the drag
    // distance.
    Drag(viewport(), At(kPatternStart + 700, 60), At(kPatternStart + 1700, 66), Qt::LeftButton);
    EXPECT_EQ(note->start_pos(), 480);
    EXPECT_FALSE(Item(note)->IsEditing());
    EXPECT_EQ(stack()->count(), 0);
}

}  // namespace
}  // namespace zerlin::test
