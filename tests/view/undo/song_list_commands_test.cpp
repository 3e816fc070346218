/*
 * Exercises the commands that replace a whole song list, such as time signatures, markers, tempos
 * or keys, and the one for the piano grid. A list command takes two snapshots: one with true
 * before the work is edited and one with false after it. The edit is thus already in the work when
 * the command is pushed; the push writes the new snapshot and Undo the old one. The last test
 * follows the change on to the document's notice and the transport's signal.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <functional>
#include <vector>

#include "audio/audio_control.h"
#include "center/user_work_center.h"
#include "document/document.h"
#include "document/model_notice.h"
#include "edit/command/piano_cell_command.h"
#include "edit/command/song_beat_edit_command.h"
#include "edit/command/song_mark_edit_command.h"
#include "edit/command/song_tempo_edit_command.h"
#include "edit/command/song_tone_edit_command.h"
#include "view/undo/undo_fixture.h"

namespace zerlin::test {
namespace {

using SongListCommandsTest = UndoFixture;

TEST_F(SongListCommandsTest, TimeSignatureTextListsTheNewStateOnly) {
    // These tempo points must not turn up in the text of a time signature command.
    work->AddTempo(1920, 90.0f);
    work->AddTempo(3840, 100.0f);
    auto* command = new SongBeatEditCommand(*CurrentDocument());
    EXPECT_EQ(command->text(), QStringLiteral("编辑节拍"));
    // Only the old list is recorded so far. The text shows the new one, so its brackets are still
    // empty.
    command->RecordBeats(true);
    EXPECT_EQ(command->text(), QStringLiteral("编辑拍号()"));
    work->AddBeat(8, 3, 4);
    command->RecordBeats(false);
    // The new snapshot holds the 4/4 from the start of the song and the added 3/4, in list order.
    EXPECT_EQ(command->text(), QStringLiteral("编辑拍号(4/4,3/4)"));
    Push(command);
    EXPECT_EQ(work->GetBeatCount(), 2);

    Undo();
    ASSERT_EQ(work->GetBeatCount(), 1);
    EXPECT_EQ(work->GetBeat(0)->numerator(), 4);
}

TEST_F(SongListCommandsTest, DeletingTheLastMarkerRecordsAnEmptyList) {
    work->AddMark(960, QStringLiteral("verse"));
    auto* command = new SongMarkEditCommand(*CurrentDocument());
    command->RecordMarks(true);
    work->RemoveMark(0);
    // The list is empty by now, and that is a valid snapshot: pushing it must leave no markers. A
    // snapshot that was never taken is another matter and must keep the list, as the tempo test
    // further down shows.
    command->RecordMarks(false);
    EXPECT_EQ(command->text(), QStringLiteral("编辑标记()"));
    Push(command);
    EXPECT_EQ(work->GetMarkCount(), 0);
    Undo();
    ASSERT_EQ(work->GetMarkCount(), 1);
    EXPECT_EQ(work->GetMark(0)->mark(), QStringLiteral("verse"));
    Redo();
    EXPECT_EQ(work->GetMarkCount(), 0);
}

TEST_F(SongListCommandsTest, TempoUndoRestoresEqualNewPointsAndRechecksNotes) {
    auto* command = new SongTempoEditCommand(*CurrentDocument());
    command->RecordTempos(true);
    // The edit goes straight into the work between the two snapshots; taken in another order, both
    // would hold the same list.
    work->ModifyTempo(0, 95.5f);
    command->RecordTempos(false);
    EXPECT_EQ(command->text(), QStringLiteral("编辑速度(95.5)"));
    Push(command);
    const auto redone = work->GetTempo(0);
    EXPECT_NE(redone, command->new_list().at(0));  // the work never shares the command's copies

    // Overwritten so that the state checked below is one that Undo has written and not one left
    // from the push.
    pattern_a->GetNote(0)->set_state(0);
    Undo();
    ASSERT_EQ(work->GetTempoCount(), 1);
    EXPECT_FLOAT_EQ(work->GetTempo(0)->bpm(), 120.0f);
    // 960 ticks are two beats, one second at 120 beats per minute, so the time conversion has to
    // follow the restored list as well. At 95.5 it would be about 1.26 seconds.
    EXPECT_DOUBLE_EQ(work->TickToSecond(960), 1.0);
    EXPECT_EQ(pattern_a->GetNote(0)->state(), Note::kStateValid);

    Redo();
    // Redo puts in new points again, so a later edit of the work's points cannot alter the
    // snapshots, which are checked below.
    EXPECT_NE(work->GetTempo(0), redone);
    EXPECT_FLOAT_EQ(work->GetTempo(0)->bpm(), 95.5f);
    EXPECT_FLOAT_EQ(command->new_list().at(0)->bpm(), 95.5f);
    EXPECT_FLOAT_EQ(command->old_list().at(0)->bpm(), 120.0f);
}

TEST_F(SongListCommandsTest, KeyChangeReDerivesTonicsOfRapPatterns) {
    // Tonics are derived from the key on rap tracks, so the flag must be set before the push.
    sing_track->set_is_rap_track(true);
    const auto note = pattern_a->GetNote(0);
    auto* command = new SongToneEditCommand(*CurrentDocument());
    command->RecordTones(true);
    work->ModifyTone(0, QStringLiteral("D大调"));
    command->RecordTones(false);
    EXPECT_EQ(command->text(), QStringLiteral("编辑调号(D大调)"));
    Push(command);
    // The tonic follows the key both ways: from D on the push, and from C, the key before the
    // edit, after Undo.
    EXPECT_EQ(note->tonic(), KeyNameToTonic(QStringLiteral("D大调")));
    Undo();
    EXPECT_EQ(note->tonic(), KeyNameToTonic(QStringLiteral("C大调")));
}

// A builder that forgot the second snapshot must not wipe the list on push.
TEST_F(SongListCommandsTest, PushWithoutTheNewSnapshotKeepsTheList) {
    auto* command = new SongTempoEditCommand(*CurrentDocument());
    command->RecordTempos(true);
    Push(command);
    ASSERT_EQ(work->GetTempoCount(), 1);
    EXPECT_FLOAT_EQ(work->GetTempo(0)->bpm(), 120.0f);
}

TEST_F(SongListCommandsTest, GridDivisionCommandSetsAndRestoresTheCells) {
    // The old cell count comes first and the new one second.
    Push(new PianoCellCommand(*CurrentDocument(), 8, 16));
    EXPECT_EQ(work->piano_cells(), 16);
    Undo();
    EXPECT_EQ(work->piano_cells(), 8);
}

// The commands tell what changed; the transport hears it and tells its own listeners (the rulers,
// the piano roll, the top bar) that the timeline changed, each time the edit is done or undone.
TEST_F(SongListCommandsTest, TimelineEditsReachTheTransportThroughTheirNotices) {
    using What = ModelNotice::What;
    // A row names the notice that the command must cause and builds the command, editing the work
    // between its snapshots where it is a list command.
    struct Case {
        const char* name;
        What told;
        std::function<QUndoCommand*()> make;
    };
    const Case cases[] = {
        {"time signature", What::kBeatsChanged,
         [&] {
             auto* command = new SongBeatEditCommand(*CurrentDocument());
             command->RecordBeats(true);
             work->AddBeat(1920, 3, 4);
             command->RecordBeats(false);
             return command;
         }},
        {"marks", What::kMarksChanged,
         [&] {
             auto* command = new SongMarkEditCommand(*CurrentDocument());
             command->RecordMarks(true);
             work->AddMark(960, QStringLiteral("chorus"));
             command->RecordMarks(false);
             return command;
         }},
        {"tempo", What::kTempoChanged,
         [&] {
             auto* command = new SongTempoEditCommand(*CurrentDocument());
             command->RecordTempos(true);
             work->ModifyTempo(0, 100.0f);
             command->RecordTempos(false);
             return command;
         }},
        {"key", What::kKeyChanged,
         [&] {
             auto* command = new SongToneEditCommand(*CurrentDocument());
             command->RecordTones(true);
             work->ModifyTone(0, QStringLiteral("E大调"));
             command->RecordTones(false);
             return command;
         }},
        {"piano grid", What::kPianoCellsChanged, [] { return new PianoCellCommand(*CurrentDocument(), 8, 16); }},
    };
    QSignalSpy transport(AudioControl::GetInstance(), &AudioControl::StateChanged);
    std::vector<What> told;
    const auto listening = QObject::connect(CurrentDocument(), &Document::Changed,
                                            [&](const ModelNotice& notice) { told.push_back(notice.what); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built before the counters are cleared, so whatever the direct edit of the work sets off
        // is not counted as part of the push.
        QUndoCommand* command = c.make();
        for (const int step : {0, 1, 2}) {
            transport.clear();
            told.clear();
            // Step 0 pushes, step 1 undoes and step 2 redoes. The command is pushed once only, as
            // the stack owns it from then on, and each row leaves its edit applied for the next
            // one.
            step == 0 ? Push(command) : step == 1 ? Undo() : Redo();
            // Other notices may come along with the expected one, but the transport must signal
            // exactly once in each step.
            EXPECT_NE(std::find(told.begin(), told.end(), c.told), told.end()) << "step " << step;
            EXPECT_EQ(transport.count(), 1) << "step " << step;
        }
    }
    // The slot writes to the local list by reference, and the document may outlive this test, so
    // the connection has to end here.
    QObject::disconnect(listening);
}

}  // namespace
}  // namespace zerlin::test
