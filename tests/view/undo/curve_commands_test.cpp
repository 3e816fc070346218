/*
 * Pushes edit commands for curves, rap pitches, vibrato and anchors, then checks the model after
 * push, undo and redo. QUndoStack runs redo as part of push, so the edit is in place as soon as
 * Push returns. Beside the values, the tests watch two side effects: whether the pattern waits in
 * SingingQueue for rendering, and whether the engine's volume points follow. The queue is shared,
 * so a test empties it or takes the pattern out before the step it wants to observe.
 */
#include <gtest/gtest.h>

#include <QGraphicsScene>

#include <memory>
#include <vector>

#include "view/piano/pitch/anchor_command.h"
#include "edit/command/params/curve_edit_command.h"
#include "edit/command/params/rap_ctrl_command.h"
#include "edit/command/params/vibrato_edit_command.h"
#include "models/rendering/singing_queue.h"
#include "view/undo/undo_fixture.h"
#include "works/bean/note.h"
#include "works/bean/vibrato.h"

namespace zerlin::test {
namespace {

using CurveCommandsTest = UndoFixture;

// mid cuts at the end of the list, so near the end the result is shorter than count. From 1900, 40
// ticks of a curve with 1921 values give 21, and a start of 1930 gives none.
QList<float> Slice(const QList<float>& curve, int start, int count) { return curve.mid(start, count); }

// pattern_a: real_pos 0, real_dur 1920, so its curves hold 1921 values (ticks 0..1920).
struct CurveRun {
    const char* name;
    // Index for GetCurve. The tests here take 0 as pitch, 1 as energy and 2 as volume.
    int curve;
    int start;
    int count;
    int written;  // ticks the redo writes from `start`
};

TEST_F(CurveCommandsTest, RedoWritesTheRunCutAtTheRealDurationAndUndoRestoresIt) {
    const CurveRun runs[] = {
        {"energy run", 1, 100, 300, 300},
        {"short run is kept", 1, 200, 5, 5},
        {"one tick", 2, 10, 1, 1},
        {"past the real duration", 2, 1900, 40, 21},
        {"starting past the real duration", 1, 1930, 10, 0},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        // A reference to the live curve, so the loops below see what the commands write. The list
        // named before is a separate value and keeps the old state.
        QList<float>& curve = pattern_a->GetCurve(run.curve);
        for (qsizetype i = 0; i < curve.size(); ++i) {
            // 0.25 lies outside the range of the new values, 0.5 to 0.799, so a tick that was not
            // written can be told from one that was.
            curve[i] = 0.25f;
        }
        const QList<float> before = curve;
        QList<float> values;
        for (int i = 0; i < run.count; ++i) {
            // Each tick gets its own value, so a run written one tick too early or too late would
            // fail.
            values << 0.5f + 0.001f * static_cast<float>(i);
        }
        // Takes the pattern out of the queue, so that Waits below tells whether this command put
        // it back.
        SingingQueue::GetInstance()->Take(*pattern_a);
        Push(new CurveEditCommand(*CurrentDocument(), pattern_a, run.start, run.curve,
                                  Slice(before, run.start, run.count), values));
        for (qsizetype i = 0; i < curve.size(); ++i) {
            // The curve ends at tick 1920, so a run from 1900 writes 1921 - 1900 = 21 of its 40
            // values, and one from 1930 writes nothing.
            const bool inside = i >= run.start && i < run.start + run.written;
            ASSERT_FLOAT_EQ(curve[i], inside ? values[i - run.start] : 0.25f) << "tick " << i;
        }
        // A run that lies wholly past the end changes nothing, so the pattern is not queued for
        // rendering either.
        EXPECT_EQ(SingingQueue::GetInstance()->Waits(*pattern_a), run.written > 0);
        Undo();
        EXPECT_EQ(curve, before);
        Redo();
        EXPECT_EQ(Slice(curve, run.start, run.written), values.mid(0, run.written));
        stack()->clear();
    }
}

TEST_F(CurveCommandsTest, UndoAfterThePatternShrankStopsAtItsCurve) {
    // Made-up old values, not read from the curve, so a tick restored by the undo is easy to
    // recognise.
    QList<float> old_values(200, -1.0f);
    QList<float> new_values(200, 0.7f);
    Push(new CurveEditCommand(*CurrentDocument(), pattern_a, 1800, 1, old_values, new_values));
    // The push wrote ticks 1800 to 1920. The curve now ends at 1850, so the undo may write just 51
    // of its 200 old values and must not make the curve longer again.
    pattern_a->set_real_dur(1850);
    Undo();
    EXPECT_EQ(pattern_a->GetCurve(1).size(), 1851);
    EXPECT_FLOAT_EQ(pattern_a->GetCurve(1)[1850], -1.0f);
}

// The engine's copy of the pattern gets the volume a fresh opening of the work gives it: a point
// every 10 ms, unity where the curve has no value.
TEST_F(CurveCommandsTest, VolumeEditsReachTheEngineAsOpeningTheWorkWouldGiveThem) {
    // The engine's copy of the pattern is looked up after registration; the commands then have to
    // keep that copy up to date.
    RegisterWithEngine();
    const auto engine = EnginePattern(*pattern_a);
    ASSERT_NE(engine, nullptr);
    QList<float> values(480, 1.5f);
    // 48 ticks at 960 a second are 50 ms, that is five points, 50 to 54.
    for (int i = 0; i < 48; ++i) {
        values[i] = 0.0f;  // the first 50 ms: silent
    }
    Push(new CurveEditCommand(*CurrentDocument(), pattern_a, 480, 2, Slice(pattern_a->GetCurve(2), 480, 480), values));
    // Ticks 480 .. 959 are 0.50 s .. 1.00 s at 120 BPM; the run ends at its last tick's time.
    for (size_t i = 50; i < 100; ++i) {
        EXPECT_FLOAT_EQ(engine->getVolumePoint(i), i < 55 ? 0.0f : 1.5f) << i;
    }
    // The points on both sides of the run keep unity, so the edit neither starts a point early nor
    // runs over into tick 960, which is point 100.
    EXPECT_FLOAT_EQ(engine->getVolumePoint(49), 1.0f);
    EXPECT_FLOAT_EQ(engine->getVolumePoint(100), 1.0f);

    Undo();  // the blank values go back as unity
    for (size_t i = 45; i < 105; ++i) {
        EXPECT_FLOAT_EQ(engine->getVolumePoint(i), 1.0f) << i;
    }
}

TEST_F(CurveCommandsTest, VolumeEditsFollowTheTempoAndThePatternPosition) {
    // The tempo is set before registration, so the engine's copy is made with it in force.
    work->AddTempo(1920, 60.0f);  // from 1 s on, 480 ticks a second
    RegisterWithEngine();
    // pattern_b starts at tick 3840, that is 1 s + 4 s; ticks 480 .. 959 of it are 1 s .. 2 s in.
    const auto engine = EnginePattern(*pattern_b);
    ASSERT_NE(engine, nullptr);
    Push(new CurveEditCommand(*CurrentDocument(), pattern_b, 480, 2, Slice(pattern_b->GetCurve(2), 480, 480),
                              QList<float>(480, 0.5f)));
    EXPECT_FLOAT_EQ(engine->getVolumePoint(99), 1.0f);
    // Points count from the start of the pattern, 10 ms each. At 480 ticks a second tick 480 is 1
    // s in, point 100, and tick 960 is point 200. Timed at the first tempo the run would fill
    // points 50 to 99 instead.
    for (size_t i = 100; i < 200; ++i) {
        EXPECT_FLOAT_EQ(engine->getVolumePoint(i), 0.5f) << i;
    }
    EXPECT_FLOAT_EQ(engine->getVolumePoint(200), 1.0f);
}

TEST_F(CurveCommandsTest, RapCommandWithoutOwnerChangesOnlyThePitches) {
    const auto note = pattern_a->GetNote(0);
    note->set_left_pitch(60.0f);
    note->set_right_pitch(61.0f);
    SingingQueue::GetInstance()->Take(*pattern_a);
    const QList<float> energy = pattern_a->GetCurve(1);
    // The pitches are given as old left, old right, new left, new right. The null pattern means
    // the command has no owner to mark, so the note changes and the queue stays as it was.
    Push(new RapCtrlCommand(*CurrentDocument(), nullptr, note, 60.0f, 61.0f, 55.5f, 66.5f));
    EXPECT_FLOAT_EQ(note->left_pitch(), 55.5f);
    EXPECT_FLOAT_EQ(note->right_pitch(), 66.5f);
    EXPECT_FALSE(SingingQueue::GetInstance()->Waits(*pattern_a));
    EXPECT_EQ(pattern_a->GetCurve(1), energy);
    EXPECT_EQ(note->start_pos(), 0);
    Undo();
    EXPECT_FLOAT_EQ(note->left_pitch(), 60.0f);
    EXPECT_FLOAT_EQ(note->right_pitch(), 61.0f);
}

TEST_F(CurveCommandsTest, RapCommandWithOwnerMarksTheOpenPatternForRendering) {
    const auto note = pattern_a->GetNote(1);
    SingingQueue::GetInstance()->Take(*pattern_a);
    // The owner is the pattern open in the piano view, and the check below finds pattern_a
    // waiting. The old pitches of -1 would matter on undo, which this test does not run.
    Push(new RapCtrlCommand(*CurrentDocument(), piano.pattern(), note, -1.0f, -1.0f, 58.0f, 62.0f));
    EXPECT_TRUE(SingingQueue::GetInstance()->Waits(*pattern_a));
    EXPECT_FLOAT_EQ(note->right_pitch(), 62.0f);
}

TEST_F(CurveCommandsTest, VibratoCommandCopiesValuesIntoTheNotesOwnVibrato) {
    const auto note = pattern_a->GetNote(0);
    // The address of the note's own vibrato, kept to show that the command copies values into this
    // object and does not swap in another. A pointer to it held elsewhere therefore stays good.
    const Vibrato* own = note->vibrato().get();
    // A separate object with the values before the edit. It still holds them after the push has
    // changed the note's own vibrato, so the undo can be compared with it.
    auto old_values = std::make_shared<Vibrato>(note->vibrato());
    // The checks below pin two of the nine values: the third is the frequency and the last the
    // release volume.
    auto new_values = std::make_shared<Vibrato>(0.2f, 0.9f, 5.5f, 0.8f, 0.0f, 0.1f, 0.5f, 0.2f, 0.3f);
    auto* command = new VibratoEditCommand(*CurrentDocument(), pattern_a, note, old_values, new_values);
    EXPECT_EQ(command->text(), QStringLiteral("编辑颤音"));
    SingingQueue::GetInstance()->Clear();
    Push(command);
    EXPECT_EQ(note->vibrato().get(), own);
    EXPECT_FLOAT_EQ(note->vibrato()->freq(), 5.5f);
    EXPECT_FLOAT_EQ(note->vibrato()->release_vol(), 0.3f);
    EXPECT_TRUE(SingingQueue::GetInstance()->Waits(*pattern_a)) << "the notice names its pattern";
    // Emptied again so that the next Waits answers for the undo, which has to queue the pattern
    // just as the redo did.
    SingingQueue::GetInstance()->Clear();
    Undo();
    EXPECT_FLOAT_EQ(note->vibrato()->freq(), old_values->freq());
    EXPECT_FLOAT_EQ(note->vibrato()->amp(), old_values->amp());
    EXPECT_TRUE(SingingQueue::GetInstance()->Waits(*pattern_a));
}

// An imported note has no vibrato object until someone asks; the edit made on it undoes to zeros.
TEST_F(CurveCommandsTest, VibratoCommandOnANoteWithoutVibratoUndoesToZeros) {
    // The note stands alone and is never added to pattern_a; the command works from the two
    // pointers it is given.
    auto note = std::make_shared<Note>(0, 480, 60);
    ASSERT_FALSE(note->HasVibrato());
    auto new_values = std::make_shared<Vibrato>(0.2f, 0.9f, 5.5f, 0.8f, 0.0f, 0.1f, 0.5f, 0.2f, 0.3f);
    // The default Vibrato stands for no vibrato: it is what the undo writes back, and it reads as
    // zeros.
    Push(new VibratoEditCommand(*CurrentDocument(), pattern_a, note, std::make_shared<Vibrato>(), new_values));
    EXPECT_TRUE(note->HasVibrato());
    EXPECT_FLOAT_EQ(note->vibrato_values().freq(), 5.5f);
    const Vibrato* own = note->vibrato().get();
    Undo();
    // The undo leaves the vibrato object in place and zeroes it, yet HasVibrato is false again.
    // The answer therefore goes by the values and not by whether an object exists.
    EXPECT_EQ(note->vibrato().get(), own);
    EXPECT_FALSE(note->HasVibrato());
    for (const float value : {note->vibrato_values().start_percent(), note->vibrato_values().end_percent(),
                              note->vibrato_values().freq(), note->vibrato_values().amp(),
                              note->vibrato_values().release_vol()}) {
        EXPECT_EQ(value, 0.0f);
    }
}

TEST_F(CurveCommandsTest, AnchorCommandInstallsFreshCopiesAndLeavesTheCurveAlone) {
    AnchorData live;
    live.Insert(std::make_shared<QPointF>(100, 40));
    live.Insert(std::make_shared<QPointF>(300, 80));
    // MakeAnchorData gives a set with points of its own, so before and after do not change along
    // with live.
    const AnchorData before = MakeAnchorData(live);
    AnchorData after = MakeAnchorData(live);
    // Points are kept in order of x, so 200 goes between 100 and 300 and takes index 1.
    after.Insert(std::make_shared<QPointF>(200, 10));
    const QList<float> pitch = pattern_a->GetCurve(0);

    // The live set is passed by address: push, undo and redo each replace its content.
    auto* command = new AnchorCommand(*CurrentDocument(), &piano_scene, before, &live, after);
    EXPECT_EQ(command->text(), QStringLiteral("编辑锚点"));
    Push(command);
    ASSERT_EQ(live.points().size(), 3);
    // Equal value but another object: the command installs copies, so later edits of the live
    // points cannot alter the state it has recorded.
    EXPECT_NE(live.points()[1], after.points()[1]);
    EXPECT_EQ(*live.points()[1], QPointF(200, 10));

    Undo();
    ASSERT_EQ(live.points().size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(*live.points()[i], *before.points()[i]);
        EXPECT_NE(live.points()[i], before.points()[i]);
    }
    *live.points()[0] = QPointF(0, 0);  // editing the live set does not reach the recorded one
    // The redo and undo install recorded states again. Had the first undo handed out its own
    // points, the edit above would show up here as (0, 0) instead of (100, 40).
    Redo();
    Undo();
    EXPECT_EQ(*live.points()[0], QPointF(100, 40));
    EXPECT_EQ(pattern_a->GetCurve(0), pitch);
}

}  // namespace
}  // namespace zerlin::test
