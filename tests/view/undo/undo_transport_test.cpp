// What the stack tells the transport after it moves, and the transport's gate on undo, redo,
// the history list and the clipboard.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QUndoCommand>

#include <vector>

#include "view/clipboard/zl_clip_board.h"
#include "edit/command/song_tempo_edit_command.h"
#include "models/rendering/singing_queue.h"
#include "view/undo/internal/undo_history_view.h"
#include "view/undo/undo_fixture.h"
#include "view/undo/undo_widget.h"

namespace zerlin::test {
namespace {

// Redo and undo do nothing here, so whatever reaches the transport log comes from the two flags
// alone. The first flag, ai, shows up as "request 4 1" and the second, play, as "pause"; with both
// set the pause comes first.
class TransportProbeCommand final : public ZLUndoCommand {
public:
    TransportProbeCommand(bool ai, bool play, QUndoCommand* parent = nullptr)
        : ZLUndoCommand(*CurrentDocument(), parent, ai, play) {}

protected:
    void ApplyRedo() override {}
    void ApplyUndo() override {}
};

using UndoTransportTest = UndoFixture;

TEST_F(UndoTransportTest, APushActsOnTheFlagsOfTheCommandOrItsFirstChild) {
    struct Case {
        const char* name;
        std::function<QUndoCommand*()> make;
        std::vector<QString> expected;
    };
    // A probe with both flags off logs nothing, yet a plain QUndoCommand logs a request: a command
    // that carries no flags counts as one that needs rendering.
    const std::vector<Case> cases = {
        {"neither", [] { return new TransportProbeCommand(false, false); }, {}},
        {"both", [] { return new TransportProbeCommand(true, true); }, {"pause", "request 4 1"}},
        {"rendering only", [] { return new TransportProbeCommand(true, false); }, {"request 4 1"}},
        {"first child pauses",
         [] {
             // The parent is a plain command, which on its own would log "request 4 1". Only
             // "pause" is expected, so the first child's flags (false, true) replace that default.
             // The parent owns both children and deletes them with itself.
             auto* parent = new QUndoCommand(QStringLiteral("parent"));
             new TransportProbeCommand(false, true, parent);
             new TransportProbeCommand(false, false, parent);
             return parent;
         },
         {"pause"}},
        {"plain command", [] { return new QUndoCommand(QStringLiteral("plain")); }, {"request 4 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases pile up on one stack, so the log is emptied before each push to hold that push
        // alone.
        transport_log.clear();
        Push(c.make());
        EXPECT_EQ(transport_log, c.expected);
    }
}

TEST_F(UndoTransportTest, UndoActsOnTheCommandThatStaysApplied) {
    Push(new TransportProbeCommand(false, true));
    Push(new TransportProbeCommand(true, false));
    transport_log.clear();
    // The undone command has only the ai flag. If undo went by the command it takes back, the log
    // would read "request 4 1" instead of "pause".
    Undo();  // 2 -> 1: the first command's flags
    EXPECT_EQ(transport_log, (std::vector<QString>{"pause"}));
    transport_log.clear();
    Undo();  // 1 -> 0: nothing
    EXPECT_TRUE(transport_log.empty());
}

TEST_F(UndoTransportTest, TempoEditPausesThenInterruptsAndRetimesOnUndo) {
    RegisterWithEngine();
    // The start is 4 * rate at 120 bpm, which is eight beats. At 60 bpm the same eight beats last
    // twice as long, hence 8 * rate after the push.
    ASSERT_EQ(EnginePattern(*pattern_b)->getRealStart(), 4 * rate);  // tick 3840 at 120
    auto* command = new SongTempoEditCommand(*CurrentDocument());
    // The tempo is changed directly on the work between the two calls, so the command records the
    // state before and the state after. Swapping the order would leave undo without the 120 it has
    // to bring back.
    command->RecordTempos(true);
    work->ModifyTempo(0, 60.0f);
    command->RecordTempos(false);
    Push(command);
    EXPECT_EQ(transport_log, (std::vector<QString>{"pause", "request 4 1"}));
    EXPECT_EQ(EnginePattern(*pattern_b)->getRealStart(), 8 * rate);
    transport_log.clear();
    // The push queued this pattern for singing. Taking it out first means the last check can pass
    // only if the undo queues it again.
    SingingQueue::GetInstance()->Take(*pattern_b);
    Undo();  // it was the only command
    // Undoing the only command leaves none applied, so there are no flags to act on. Retiming and
    // queueing still happen, without a message to the transport.
    EXPECT_TRUE(transport_log.empty());
    EXPECT_FLOAT_EQ(work->GetTempo(0)->bpm(), 120.0f);
    EXPECT_EQ(EnginePattern(*pattern_b)->getRealStart(), 4 * rate);
    EXPECT_TRUE(SingingQueue::GetInstance()->Waits(*pattern_b));  // sung again at the old tempo
}

TEST_F(UndoTransportTest, UndoAndRedoWaitWhileParametersAreRendering) {
    Push(new TransportProbeCommand(true, true));
    Push(new TransportProbeCommand(true, true));
    // This leaves one command applied and one undone, so both calls below would have somewhere to
    // go. At either end of the stack one of them would do nothing even without the gate.
    Undo();
    BlockEdits();
    transport_log.clear();
    QSignalSpy occurs(CurrentDocument(), &Document::OccursChanged);
    Undo();
    Redo();
    EXPECT_EQ(stack()->index(), 1);
    EXPECT_EQ(occurs.count(), 0);
    EXPECT_TRUE(transport_log.empty());

    // Push and clear are not gated.
    Push(new TransportProbeCommand(false, false));
    // The push drops the one undone command and adds its own after the applied one: 1 + 1 = 2.
    EXPECT_EQ(stack()->index(), 2);
}

// Picking a history entry moves the history past the document's undo and redo; it too must wait for the rendering.
TEST_F(UndoTransportTest, HistoryListStaysOnTheCurrentEntryWhileRendering) {
    const auto history = ShowHistory();
    UndoWidget& widget = *history;
    for (int i = 0; i < 3; ++i) {
        CurrentDocument()->Execute(new TransportProbeCommand(false, false));
    }
    BlockEdits();
    UndoHistoryView* view = widget.undo_view();
    // Row 0 is the start state, so row 1 means one command applied. An ungated click would take
    // the index from 3 to 1.
    const QRect first = view->visualRect(view->model()->index(1, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, first.center());
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(widget.presenter()->document()->stack()->index(), 3);
    // The view must hold its selection as well. A highlight left on row 1 would disagree with a
    // stack still at 3.
    EXPECT_EQ(view->currentIndex().row(), 3);

    Answer(1);  // the parameters arrived
    // The same click now works, which shows that the earlier one hit a real row and was held back
    // by the rendering alone.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(widget.presenter()->document()->stack()->index(), 1);
}

TEST_F(UndoTransportTest, ClipboardRefusesEveryGatedActionWhileRendering) {
    ZLClipBoard* board = ZLClipBoard::GetInstance();
    // Selection, content and focus are all in place, so rendering is the only reason left for an
    // action to be refused.
    board->SetTrackSelectionCheck([] { return true; });
    board->SetPatternSelectionCheck([] { return true; });
    board->SetNoteSelectionCheck([] { return true; });
    board->SetContent(3, NoteContent{});
    board->set_focus_type(3);
    BlockEdits();
    QSignalSpy operate(board, &ZLClipBoard::ExcuteOperate);
    board->Cut();
    board->Copy();
    board->Paste();
    board->Clone();
    board->Delete();
    board->Split();
    EXPECT_EQ(operate.count(), 0);
    board->SelectAll();  // needs only the focus
    // This also proves that the spy is connected, so the zero above is a real refusal.
    EXPECT_EQ(operate.count(), 1);
    // The board is shared by the whole process and would carry these checks, content and focus
    // into later tests.
    Singleton<ZLClipBoard>::DestroyInstance();
}

}  // namespace
}  // namespace zerlin::test
