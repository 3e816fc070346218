/*
 * Exercises the undo commands that edit single notes, on a fixture with two patterns and an open
 * piano roll. A test builds a command on the current document, hands it the old and new values it
 * needs and pushes it; the push applies the new state at once, so everything must be set before
 * it. The results are read back from the note, the pattern, the roll's items and the rendering
 * queue, first after the push and again after Undo. Undo puts a note back but leaves a pattern at
 * the length it has grown to.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QSignalSpy>
#include <QUndoCommand>

#include "app/services/track_module_service.h"
#include "models/rendering/singing_queue.h"
#include "view/editor/piano_scale_y_axis.h"
#include "view/editor/scaled_x_axis.h"
#include "view/piano/sing_note_item.h"
#include "edit/command/note_changed_command.h"
#include "edit/command/note_consonant_command.h"
#include "edit/command/note_geometry_command.h"
#include "edit/command/note_lyric_command.h"
#include "edit/command/note_sp_command.h"
#include "edit/command/note_tone_command.h"
#include "view/undo/undo_fixture.h"

namespace zerlin::test {
namespace {

using NoteCommandsTest = UndoFixture;

// The note ends at 1800 + 480 = 2280, past the 1920 ticks the pattern has at the start, so the
// push must lengthen the pattern as well as insert the note.
TEST_F(NoteCommandsTest, AddingPastThePatternEndGrowsItAndUndoKeepsTheLength) {
    auto note = std::make_shared<Note>(1800, 480, 62);
    Push(new NoteChangedCommand(*CurrentDocument(), piano.opened(), note));
    EXPECT_EQ(pattern_a->real_dur(), 2280);
    // A curve has one value for each tick with both ends counted, so its size is the duration plus
    // one: 2280 + 1 = 2281.
    EXPECT_EQ(pattern_a->GetCurve(CurveContainer::kVolumeCurve).size(), 2281);
    EXPECT_EQ(pattern_a->GetNoteIndex(note), 2);
    ASSERT_NE(piano.GetNoteItem(note), nullptr);
    EXPECT_TRUE(piano.GetNoteItem(note)->isSelected());

    Undo();
    // An index of -1 means that the pattern does not hold the note.
    EXPECT_EQ(pattern_a->GetNoteIndex(note), -1);
    EXPECT_EQ(piano.GetNoteItem(note), nullptr);
    EXPECT_EQ(pattern_a->real_dur(), 2280);
    EXPECT_EQ(pattern_a->GetCurve(CurveContainer::kVolumeCurve).size(), 2281);
}

TEST_F(NoteCommandsTest, UndoOfADeletionBringsBackTheVeryNoteSelectedAndUnchanged) {
    const auto note = pattern_a->GetNote(0);
    // Breath length and vibrato are set directly on the note, outside the undo stack. A note
    // rebuilt from its position, length and key alone would lose them.
    note->set_user_sp_len(120);
    note->vibrato()->Set(0.2f, 0.9f, 5.5f, 0.6f, 0.0f, 0.1f, 0.5f, 0.1f, 0.5f);
    // The parent has no action of its own. Its redo and undo run those of the child that was
    // constructed with it, and it owns that child, so only the parent is pushed.
    auto* parent = new QUndoCommand(QStringLiteral("删除音符"));
    (new NoteChangedCommand(*CurrentDocument(), piano.opened(), note, parent))->SetDelete(true);
    Push(parent);
    EXPECT_EQ(pattern_a->GetNoteCount(), 1);
    EXPECT_EQ(piano.GetNoteItem(note), nullptr);

    Undo();
    ASSERT_EQ(pattern_a->GetNoteCount(), 2);
    EXPECT_EQ(pattern_a->GetNote(0), note);  // the same object, back at its sorted place
    ASSERT_NE(piano.GetNoteItem(note), nullptr);
    EXPECT_TRUE(piano.GetNoteItem(note)->isSelected());
    EXPECT_EQ(note->lyric(), QStringLiteral("la"));
    EXPECT_EQ(note->user_sp_len(), 120);
    EXPECT_FLOAT_EQ(note->vibrato()->freq(), 5.5f);
    EXPECT_EQ(pattern_a->real_dur(), 1920);
}

TEST_F(NoteCommandsTest, UndoOfAnEditInAnotherPatternSwitchesTheRollBackFirst) {
    const auto note = pattern_a->GetNote(1);
    auto* lyric = new NoteLyricCommand(*CurrentDocument(), piano.opened(), note);
    lyric->SetOldLyric(QStringLiteral("la"), QStringLiteral("la"));
    lyric->SetNewLyric(QStringLiteral("你"), QStringLiteral("ni"));
    Push(lyric);
    // With the other pattern open the roll has no item for the note, so the undo must bring the
    // note's own pattern back before it can show the result.
    piano.SwitchPattern(sing_track, pattern_b);
    ASSERT_EQ(piano.GetNoteItem(note), nullptr);

    QSignalSpy selected(TrackModuleService::GetInstance(), &TrackModuleService::SnSwitchPatternSelectedByPianoUndoCmd);
    Undo();
    EXPECT_EQ(piano.pattern(), pattern_a);
    EXPECT_NE(piano.GetNoteItem(note), nullptr);
    ASSERT_EQ(selected.count(), 1);
    // The signal carries the pattern to select, so its listeners need not ask the roll which one
    // is open.
    EXPECT_EQ(selected.at(0).at(0).value<std::shared_ptr<SingPattern>>(), pattern_a);
    EXPECT_EQ(note->lyric(), QStringLiteral("la"));
    EXPECT_EQ(note->pronouncing(), QStringLiteral("la"));
}

TEST_F(NoteCommandsTest, GeometryGrowsOnRedoOnlyAndResortsTheNotes) {
    const auto first = pattern_a->GetNote(0);
    auto* move = new NoteGeometryCommand(*CurrentDocument(), piano.opened(), first);
    // The arguments are start, length and key. The old values must match the note as it stands,
    // because Undo writes them back.
    move->SetOldGeometry(0, 480, 60);
    move->SetNewGeometry(2000, 480, 64);
    Push(move);
    // 2000 + 480 = 2480 ticks are needed, so the pattern grows from 1920.
    EXPECT_EQ(pattern_a->real_dur(), 2480);
    // Notes are kept in order of their start. At tick 2000 the former first note comes after the
    // other one and moves from index 0 to 1.
    EXPECT_EQ(pattern_a->GetNoteIndex(first), 1);
    EXPECT_EQ(first->key_index(), 64);
    // The item follows (the roll has no view here, so factor-1 units apply).
    EXPECT_DOUBLE_EQ(piano.GetNoteItem(first)->x(), 2000 * ScaledXAxis::kUnit);
    // Rows count down from key 127 at the top, so key 64 lies 127 - 64 = 63 units below it.
    EXPECT_DOUBLE_EQ(piano.GetNoteItem(first)->y(), (127 - 64) * PianoScaleYAxis::kUnit);

    Undo();
    EXPECT_EQ(pattern_a->real_dur(), 2480);
    EXPECT_EQ(pattern_a->GetNoteIndex(first), 0);
    EXPECT_EQ(first->start_pos(), 0);
    EXPECT_EQ(first->key_index(), 60);
}

// Every note command marks its pattern for rendering, in both directions.
TEST_F(NoteCommandsTest, EveryNoteCommandWritesItsValueAndMarksThePatternBothWays) {
    const auto note = pattern_a->GetNote(0);
    // One row of the table: how to build the command, how to read the value it edits, and what
    // that value must be after Undo and after the push.
    struct Case {
        const char* name;
        std::function<QUndoCommand*()> make;
        std::function<int()> read;
        int before;
        int after;
    };
    const std::vector<Case> cases = {
        {"consonant",
         [&] {
             auto* c = new NoteConsonantCommand(*CurrentDocument(), piano.opened(), note);
             c->SetOldValue(0);
             c->SetNewValue(90);
             return c;
         },
         [&] { return note->user_consonant_len(); }, 0, 90},
        {"breath",
         [&] {
             auto* c = new NoteSpCommand(*CurrentDocument(), piano.opened(), note);
             c->SetOldValue(0);
             c->SetNewValue(240);
             return c;
         },
         [&] { return note->user_sp_len(); }, 0, 240},
        {"tone",
         [&] {
             auto* c = new NoteToneCommand(*CurrentDocument(), piano.opened(), note);
             c->SetOldValue(0);
             c->SetNewValue(3);
             return c;
         },
         [&] { return note->tone(); }, 0, 3},
        {"geometry",
         [&] {
             auto* c = new NoteGeometryCommand(*CurrentDocument(), piano.opened(), note);
             c->SetOldGeometry(0, 480, 60);
             c->SetNewGeometry(0, 240, 60);
             return c;
         },
         [&] { return note->width_pos(); }, 480, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taking the pattern out of the queue first means that the wait seen below can only come
        // from the push. The same is done again before Undo.
        SingingQueue::GetInstance()->Take(*pattern_a);
        Push(c.make());
        EXPECT_TRUE(SingingQueue::GetInstance()->Waits(*pattern_a));
        EXPECT_EQ(c.read(), c.after);
        SingingQueue::GetInstance()->Take(*pattern_a);
        Undo();
        EXPECT_TRUE(SingingQueue::GetInstance()->Waits(*pattern_a));
        EXPECT_EQ(c.read(), c.before);
    }
}

}  // namespace
}  // namespace zerlin::test
