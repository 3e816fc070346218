/*
 * Plays MIDI keys into the piano view and checks what gets recorded, overwritten, created and
 * sounded. Keys arrive by emitting the transport's input signal, and the play position is set by
 * seeking, so note lengths follow from ticks and not from real waiting. A held key has an item
 * that follows the position; its release, or the next key press, turns it into a note with one
 * undo step. The transport is shared between tests, so recording is stopped before each fixture
 * goes away.
 */
#include <QSignalSpy>
#include <QUndoStack>

#include "app/services/track_module_service.h"
#include "audio/context/audio_context.h"
#include "audio/nodes/piano_node.h"
#include "view/piano/midi_input_op.h"
#include "view/piano/piano_fixture.h"
#include "view/track/track_state.h"

namespace zerlin::test {
namespace {

// Pattern A (from tick 1920) holds notes at 0, 960 and 1920, each 480 long, keys 60, 62, 64.
class MidiInputTest : public PianoFixture {
protected:
    void SetUp() override {
        PianoFixture::SetUp();
        for (int i = 0; i < 3; ++i) {
            existing.push_back(AddNote(pattern_a, 960 * i, 480, 60 + 2 * i));
        }
    }
    // Recording is stopped first, while the pattern and controller it works with still exist.
    void TearDown() override {
        transport()->StopMidiRecord();
        PianoFixture::TearDown();
    }
    static AudioControl* transport() { return AudioControl::GetInstance(); }
    MidiInputOp* op() const { return controller->findChild<MidiInputOp*>(); }
    // Takes an absolute tick of the work, so tests add kPatternStart to reach a position inside
    // pattern A.
    void SeekTick(int tick) { transport()->Seek(work->TickToSecond(tick), true); }
    // The target track and the playing state are set before recording is switched on. A failed
    // assertion in here returns from this helper only, not from the test that called it.
    void Record() {
        transport()->SetRecordTarget(track);
        transport()->SetPlaying(true);
        transport()->ToggleMidiRecord();
        ASSERT_TRUE(transport()->IsMidiRecordRunning());
    }
    void Key(int key, bool on) { emit transport()->MidiInput(key, on); }

    std::vector<std::shared_ptr<Note>> existing;
};

TEST_F(MidiInputTest, OutsideRecordingKeysOnlySoundThePiano) {
    Open(pattern_a);
    auto* piano = context->getPiano();
    Key(67, true);
    EXPECT_TRUE(piano->isNoteOn(67));
    EXPECT_EQ(op()->held_item(), nullptr);
    Key(67, false);
    EXPECT_FALSE(piano->isNoteOn(67));
    EXPECT_EQ(pattern_a->GetNoteCount(), 3);
    EXPECT_EQ(stack()->count(), 0);
}

TEST_F(MidiInputTest, ARecordedNoteOverwritesWhatItCoversInOneUndoStep) {
    Open(pattern_a);
    SeekTick(kPatternStart + 700);
    Record();
    Key(70, true);
    ASSERT_NE(op()->held_item(), nullptr);
    EXPECT_EQ(op()->held_item()->GetNote()->start_pos(), 700);
    SeekTick(kPatternStart + 1700);
    // The held note follows the position: 1700 minus its start at 700 is 1000 ticks, with the key
    // still down.
    EXPECT_EQ(op()->held_item()->GetNote()->width_pos(), 1000);
    Key(70, false);
    EXPECT_EQ(op()->held_item(), nullptr);

    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->text(0), QStringLiteral("录制音符"));
    // The note at 960 lies under the span 700..1700; the notes at 0 (ends before) and 1920 stay.
    ASSERT_EQ(pattern_a->GetNoteCount(), 3);
    // One note went and one came, so the count of 3 alone proves nothing. An index of -1 means the
    // note is no longer in the pattern.
    EXPECT_EQ(pattern_a->GetNoteIndex(existing[1]), -1);
    const auto& recorded = op()->recorded_notes();
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded[0]->key_index(), 70);
    EXPECT_EQ(recorded[0]->lyric(), QStringLiteral("啦"));
    EXPECT_NE(Item(recorded[0]), nullptr);

    stack()->undo();
    EXPECT_EQ(pattern_a->GetNoteCount(), 3);
    EXPECT_GE(pattern_a->GetNoteIndex(existing[1]), 0);
    EXPECT_EQ(pattern_a->GetNoteIndex(recorded[0]), -1);
}

TEST_F(MidiInputTest, ANoteRecordedPastThePatternGrowsItInTheSameStep) {
    TrackState arrangement{*CurrentDocument()};  // takes the arrangement's part of the step, as in the window
    // The service outlives this test, but Qt drops the connection when the local receiver is
    // destroyed.
    QObject::connect(TrackModuleService::GetInstance(), &TrackModuleService::SnChangePatternGeometryByMidiRecord,
            &arrangement, &TrackState::ChangePatternGeometryByMidiRecord);
    Open(pattern_a);
    SeekTick(kPatternStart + 7000);
    Record();
    Key(72, true);
    SeekTick(kPatternStart + 8000);  // past the window's end at 7680
    Key(72, false);

    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->text(0), QStringLiteral("录制音符"));
    EXPECT_GT(pattern_a->play_dur(), 7680);
    EXPECT_GT(pattern_a->real_dur(), 7680);
    ASSERT_EQ(op()->recorded_notes().size(), 1);
    EXPECT_GE(pattern_a->GetNoteIndex(op()->recorded_notes()[0]), 0);

    // The growth belongs to the same command as the note, so one undo restores both durations and
    // removes the note.
    stack()->undo();
    EXPECT_EQ(pattern_a->real_dur(), 7680);
    EXPECT_EQ(pattern_a->play_dur(), 7680);
    EXPECT_EQ(pattern_a->GetNoteIndex(op()->recorded_notes()[0]), -1);
}

TEST_F(MidiInputTest, LegatoShortNotesAndLaterNotesOfTheSameRun) {
    Open(pattern_a);
    SeekTick(kPatternStart + 2500);
    Record();
    // Shorter than 0.06 s (57 ticks at 960 a second): dropped without trace.
    Key(65, true);
    // Only 40 ticks after the press, under the minimum of 57.
    SeekTick(kPatternStart + 2540);
    Key(65, false);
    EXPECT_EQ(stack()->count(), 0);

    // Legato: B pressed while A is held commits A; releasing A afterwards changes nothing.
    Key(65, true);
    SeekTick(kPatternStart + 3000);
    // Key 65 was pressed at 2540 and ends here at 3000, where key 67 begins.
    Key(67, true);
    EXPECT_EQ(stack()->count(), 1);
    Key(65, false);
    EXPECT_EQ(stack()->count(), 1);
    SeekTick(kPatternStart + 3500);
    Key(67, false);
    EXPECT_EQ(stack()->count(), 2);
    // The first recorded note overlaps the span of the second run but is never deleted.
    for (const auto& note : op()->recorded_notes()) {
        EXPECT_GE(pattern_a->GetNoteIndex(note), 0);
    }
    EXPECT_EQ(op()->recorded_notes().size(), 2);
}

TEST_F(MidiInputTest, RecordingWithNoOpenPatternMakesOneAtThePlayPosition) {
    track->set_is_rap_track(true);
    QSignalSpy created(TrackModuleService::GetInstance(), &TrackModuleService::SnCreatePatternByMidiRecord);
    // No pattern is open, so this is an absolute tick, and the new pattern is expected to start
    // exactly there.
    SeekTick(3840);
    Record();
    // Starting to record is enough to create the pattern; no key has been pressed yet.
    ASSERT_EQ(created.count(), 1);
    ASSERT_TRUE(controller->HasPattern());
    const auto& pattern = controller->pattern();
    EXPECT_EQ(pattern->real_pos(), 3840);
    EXPECT_EQ(pattern->real_dur(), MidiInputOp::kNewPatternTicks);
    EXPECT_EQ(pattern->rap_type(), 1);
    EXPECT_EQ(controller->track(), track);
}

TEST_F(MidiInputTest, ExistingNotesSoundAsThePositionCrossesThem) {
    Open(pattern_a);
    SeekTick(kPatternStart - 100);
    Record();
    EXPECT_EQ(track->sounding_note(), nullptr);
    // Tick 1060 of the pattern lies in the second note, which spans 960 to 1440. The later stops
    // are 1500, in a gap, and 1930, just inside the third note.
    SeekTick(kPatternStart + 960 + 100);
    EXPECT_EQ(track->sounding_note(), existing[1]);
    SeekTick(kPatternStart + 1500);  // past its end
    EXPECT_EQ(track->sounding_note(), nullptr);
    SeekTick(kPatternStart + 1920 + 10);
    EXPECT_EQ(track->sounding_note(), existing[2]);
    // The position is still inside the third note, so only the stop can have silenced it.
    transport()->StopMidiRecord();
    EXPECT_EQ(track->sounding_note(), nullptr);
}

}  // namespace
}  // namespace zerlin::test
