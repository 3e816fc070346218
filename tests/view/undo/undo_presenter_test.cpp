/*
 * Checks how the document runs its undo history: what happens to pushes, undos, redos and clears
 * asked for inside a running command, what the change signals report, and which text each command
 * shows. Two probe commands do the observing. One counts its calls, and the other runs a hook
 * inside its own redo or undo to re-enter the document at the worst moment. Pushed commands belong
 * to the stack, so tests keep plain pointers to them only for reading counters. The tests share
 * the work, stack and presenter built by the fixture.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QUndoCommand>
#include <QWidget>

#include <functional>
#include <vector>

#include "document/document.h"
#include "edit/command/master_volume_changed_command.h"
#include "edit/command/note_changed_command.h"
#include "edit/command/pattern_tone_command.h"
#include "edit/command/piano_cell_command.h"
#include "edit/command/song_beat_edit_command.h"
#include "edit/command/song_mark_edit_command.h"
#include "edit/command/song_tempo_edit_command.h"
#include "edit/command/song_tone_edit_command.h"
#include "edit/command/track_changed_command.h"
#include "edit/command/track_color_command.h"
#include "edit/command/track_index_command.h"
#include "edit/command/track_name_command.h"
#include "edit/command/track_pan_command.h"
#include "edit/command/track_reverb_command.h"
#include "edit/command/track_singer_command.h"
#include "edit/command/track_solo_mute_command.h"
#include "edit/command/track_volume_command.h"
#include "support/qt_log_capture.h"
#include "view/undo/internal/undo_history_view.h"
#include "view/undo/undo_fixture.h"
#include "view/undo/undo_widget.h"

namespace zerlin::test {
namespace {

/// Counts its redo and undo calls and what the index listeners saw meanwhile.
class ProbeCommand final : public ZLUndoCommand {
public:
    // The base class takes the parent before the two flags, so the order here differs from the one
    // handed on.
    ProbeCommand(bool ai, bool play, QUndoCommand* parent = nullptr)
        : ZLUndoCommand(*CurrentDocument(), parent, ai, play) {}
    int redone = 0;
    int undone = 0;

protected:
    void ApplyRedo() override { ++redone; }
    void ApplyUndo() override { ++undone; }
};

/// Runs `on_redo` / `on_undo` inside its own redo and undo, as a notice's listener would.
class ReentrantCommand final : public ZLUndoCommand {
public:
    // The text is what identifies this command later, both in the stack listing and in the
    // captured log.
    explicit ReentrantCommand(QString text) : ZLUndoCommand(*CurrentDocument(), nullptr, false, false) {
        setText(text);
    }
    std::function<void()> on_redo;
    std::function<void()> on_undo;
    int applied = 0;  // redo count less undo count

protected:
    void ApplyRedo() override {
        ++applied;
        // The counter moves before the hook runs, so a hook sees this command as applied already.
        // An empty hook is allowed and leaves a plain counting command.
        if (on_redo) {
            on_redo();
        }
    }
    void ApplyUndo() override {
        --applied;
        if (on_undo) {
            on_undo();
        }
    }
};

using UndoPresenterTest = UndoFixture;

// Lists the undone steps as well, because the stack's count also covers commands beyond its index.
QStringList Texts(const QUndoStack& stack) {
    QStringList texts;
    for (int i = 0; i < stack.count(); ++i) {
        texts << stack.command(i)->text();
    }
    return texts;
}

// A push asked for while the history runs a command waits for the command to end and follows as
// a step of its own: the stack never deletes the command it runs, and each step listed is applied.
TEST_F(UndoPresenterTest, APushFromInsideARedoOrUndoFollowsItAsItsOwnStep) {
    testing::QtLogCapture log;
    auto* timeline = new ReentrantCommand(QStringLiteral("timeline"));
    ReentrantCommand* from_redo = nullptr;
    ReentrantCommand* from_undo = nullptr;
    Push(new ReentrantCommand(QStringLiteral("first")));
    Push(timeline);
    // Undone first so that the hook set next fires in the redo alone and not in the first push.
    Undo();
    timeline->on_redo = [&] {
        from_redo = new ReentrantCommand(QStringLiteral("pushed during redo"));
        Push(from_redo);
        EXPECT_EQ(from_redo->applied, 0);  // not yet: the redo still runs
    };
    Redo();
    // The inner push lands after the command that asked for it. The index of 3 shows that all
    // three steps are applied.
    EXPECT_EQ(Texts(*stack()), (QStringList{"first", "timeline", "pushed during redo"}));
    EXPECT_EQ(stack()->index(), 3);
    EXPECT_EQ(timeline->applied, 1);
    EXPECT_EQ(from_redo->applied, 1);
    // A delayed push leaves one log line that names the pushed command and the command it had to
    // wait for.
    EXPECT_EQ(log.Matching(QStringLiteral("\"pushed during redo\"")).size(), 1);
    EXPECT_EQ(log.Matching(QStringLiteral("a redo of \"timeline\"")).size(), 1);

    Undo();  // the pushed step
    // Without its redo hook the command can be run again without pushing a further step.
    timeline->on_redo = nullptr;
    timeline->on_undo = [&] {
        from_undo = new ReentrantCommand(QStringLiteral("pushed during undo"));
        Push(from_undo);
    };
    Undo();
    // The undo is done and the push follows it, as any edit after an undo does.
    EXPECT_EQ(timeline->applied, 0);
    EXPECT_EQ(from_undo->applied, 1);
    EXPECT_EQ(Texts(*stack()), (QStringList{"first", "pushed during undo"}));
    EXPECT_EQ(stack()->index(), 2);
    EXPECT_EQ(log.Matching(QStringLiteral("\"pushed during undo\"")).size(), 1);
}

// An undo or redo asked for while a command runs is refused; a clear waits for its end.
TEST_F(UndoPresenterTest, UndoAndRedoFromInsideACommandAreRefusedAndAClearWaits) {
    auto* outer = new ReentrantCommand(QStringLiteral("outer"));
    // Both calls are made while the outer push still runs its redo. Had either been carried out,
    // the index of 2 or the applied count of 1 below would not hold.
    outer->on_redo = [this] {
        Undo();
        Redo();
    };
    Push(new ReentrantCommand(QStringLiteral("first")));
    Push(outer);
    EXPECT_EQ(stack()->index(), 2);
    EXPECT_EQ(outer->applied, 1);

    auto* clearing = new ReentrantCommand(QStringLiteral("clearing"));
    // Starts at -1, a count no stack can have, so a hook that did not run fails the check below.
    int count_seen = -1;
    clearing->on_redo = [&] {
        CurrentDocument()->Clear();
        count_seen = stack()->count();
    };
    Push(clearing);
    // QUndoStack runs a command's redo before it lists the command, so the hook counts only
    // "first" and "outer". The clear then takes effect once the push is over.
    EXPECT_EQ(count_seen, 2);  // the running push still had its stack
    EXPECT_EQ(stack()->count(), 0);
}

// Picking an entry in the history list redoes through the same guard.
TEST_F(UndoPresenterTest, APushDuringAPickInTheHistoryListFollowsThePick) {
    const auto shown = ShowHistory();
    UndoWidget& widget = *shown;
    auto* a = new ReentrantCommand(QStringLiteral("a"));
    auto* b = new ReentrantCommand(QStringLiteral("b"));
    CurrentDocument()->Execute(a);
    CurrentDocument()->Execute(b);
    CurrentDocument()->Undo();
    CurrentDocument()->Undo();
    // Set after both undos, so the extra push comes from the redo that the click sets off and not
    // from the pushes above.
    b->on_redo = [] { CurrentDocument()->Execute(new ReentrantCommand(QStringLiteral("c"))); };
    UndoHistoryView* view = widget.undo_view();
    // Row 2 stands for the state after b, since row 0 is the state before any command. One click
    // therefore redoes a and then b, and b's hook asks for c on the way.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(2, 0)).center());
    QUndoStack* history = widget.presenter()->document()->stack();
    EXPECT_EQ(Texts(*history), (QStringList{"a", "b", "c"}));
    // The pick alone would stop at index 2. The third step is c, run after the pick has ended.
    EXPECT_EQ(history->index(), 3);
    EXPECT_EQ(a->applied + b->applied, 2);
}

TEST_F(UndoPresenterTest, PushRunsRedoOnceBeforeTheIndexIsReported) {
    auto* probe = new ProbeCommand(false, false);
    // Holds the redo count at the moment of the report: 1 if the redo ran first, 0 if the signal
    // came too early, and -1 if there was no signal.
    int redone_when_reported = -1;
    // The presenter is the context object, so the connection ends when TearDown resets it.
    QObject::connect(CurrentDocument(), &Document::OccursChanged, presenter.get(),
                     [&](int) { redone_when_reported = probe->redone; });
    QSignalSpy occurs(CurrentDocument(), &Document::OccursChanged);
    QSignalSpy can_undo(CurrentDocument(), &Document::CanUndoChanged);
    Push(probe);
    EXPECT_EQ(probe->redone, 1);
    EXPECT_EQ(redone_when_reported, 1);
    // One push gives one report, carrying the new index 1, and the empty stack's first command
    // turns undo on.
    EXPECT_EQ(occurs.count(), 1);
    EXPECT_EQ(occurs.at(0).at(0).toInt(), 1);
    ASSERT_EQ(can_undo.count(), 1);
    EXPECT_TRUE(can_undo.at(0).at(0).toBool());

    Undo();
    Redo();
    EXPECT_EQ(probe->undone, 1);
    EXPECT_EQ(probe->redone, 2);
}

TEST_F(UndoPresenterTest, ClearEmptiesTheStackAndReportsIt) {
    Push(new ProbeCommand(true, true));
    Push(new ProbeCommand(true, true));
    // Leaves index 1 of 2, with one step to undo and one to redo, so the clear has to turn off
    // both flags and each signal has a change to report.
    Undo();
    QSignalSpy occurs(CurrentDocument(), &Document::OccursChanged);
    QSignalSpy can_undo(CurrentDocument(), &Document::CanUndoChanged);
    QSignalSpy can_redo(CurrentDocument(), &Document::CanRedoChanged);
    CurrentDocument()->Clear();
    EXPECT_EQ(stack()->count(), 0);
    EXPECT_EQ(occurs.count(), 1);
    // The reported index is 0, that of an empty history.
    EXPECT_EQ(occurs.at(0).at(0).toInt(), 0);
    ASSERT_EQ(can_undo.count(), 1);
    EXPECT_FALSE(can_undo.at(0).at(0).toBool());
    ASSERT_EQ(can_redo.count(), 1);
    EXPECT_FALSE(can_redo.at(0).at(0).toBool());
}

// The history list shows each command's own text.
TEST_F(UndoPresenterTest, HistoryTexts) {
    // Each case builds its command only when the loop reaches it. The commands are not pushed, so
    // a text must come from the constructor and setters alone.
    struct Case {
        std::function<QUndoCommand*()> make;
        QString text;
    };
    const std::vector<Case> cases = {
        {[&] {
             auto* c = new TrackVolumeCommand(*CurrentDocument(), sing_track);
             // Rounded to one decimal for display: -25.6131 shows as -25.6.
             c->SetNewVolume(-25.6131f);
             return c;
         },
         "设置响度：-25.6 dB"},
        {[&] {
             auto* c = new TrackPanCommand(*CurrentDocument(), sing_track);
             // A negative pan is shown as a side and a positive amount, here left 3.3, not as a
             // signed number.
             c->SetNewPan(-3.333333f);
             return c;
         },
         "设置声相：左 3.3"},
        {[&] {
             auto* c = new TrackPanCommand(*CurrentDocument(), sing_track);
             // An amount too small to show at one decimal counts as centred, so no side with 0.0
             // appears.
             c->SetNewPan(1e-7f);
             return c;
         },
         "设置声相：居中"},
        {[&] {
             auto* c = new MasterVolumeChangedCommand(*CurrentDocument());
             c->SetNewVolume(1.0f);
             return c;
         },
         "设置整体响度：1.0 dB"},
        {[&] {
             auto* c = new TrackSoloMuteCommand(*CurrentDocument(), sing_track);
             // Turning solo on names the solo action.
             c->SetNewState(true, false);
             return c;
         },
         "独奏轨道"},
        {[&] {
             auto* c = new TrackSoloMuteCommand(*CurrentDocument(), sing_track);
             // The old state decides the wording: mute goes from on to off, so the text speaks of
             // lifting the mute even though both new flags are off.
             c->SetOldState(false, true);
             c->SetNewState(false, false);
             return c;
         },
         "取消静音"},
        {[&] { return new TrackNameCommand(*CurrentDocument(), sing_track); }, "修改轨道名称"},
        {[&] { return new TrackSingerCommand(*CurrentDocument(), sing_track); }, "修改轨道歌手"},
        {[&] { return new TrackIndexCommand(*CurrentDocument()); }, "调整轨道顺序"},
        {[&] { return new TrackReverbCommand(*CurrentDocument(), sing_track); }, "设置轨道混响"},
        {[&] { return new TrackColorCommand(*CurrentDocument(), sing_track); }, "设置轨道颜色"},
        {[&] {
             auto* c = new TrackChangedCommand(*CurrentDocument(), sing_track);
             // False as the first argument means that the track is being added, as the expected
             // text shows.
             c->SetChange(false, 0);
             return c;
         },
         "添加轨道"},
        {[&] { return new NoteChangedCommand(*CurrentDocument(), piano.opened(), std::make_shared<Note>(0, 480, 60)); },
         "添加音符"},
        {[&] { return new PianoCellCommand(*CurrentDocument(), 8, 16); }, "编辑分割"},
        {[&] { return new SongToneEditCommand(*CurrentDocument()); }, "编辑调号"},
        {[&] { return new SongTempoEditCommand(*CurrentDocument()); }, "编辑速度"},
        {[&] {
             auto* c = new SongTempoEditCommand(*CurrentDocument());
             // The first call records the old tempos and the second the new ones. The fixture's
             // only tempo is 120, and that value appears in the text. The case before records
             // nothing and shows no number.
             c->RecordTempos(true);
             c->RecordTempos(false);
             return c;
         },
         "编辑速度(120)"},
        {[&] { return new SongMarkEditCommand(*CurrentDocument()); }, ""},
        {[&] { return new PatternToneCommand(*CurrentDocument(), audio_pattern); }, ""},
    };
    for (const Case& c : cases) {
        // The stack does not take these commands over, so the loop owns each one and deletes it
        // after the comparison.
        std::unique_ptr<QUndoCommand> command(c.make());
        EXPECT_EQ(command->text(), c.text);
    }
}

}  // namespace
}  // namespace zerlin::test
