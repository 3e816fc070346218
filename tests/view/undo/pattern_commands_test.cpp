/*
 * Exercises the undo commands for whole patterns: deleting, moving to another track, geometry,
 * name, mute and pitch shift. The tests look at the model, at the calls the arrangement view
 * records and, once RegisterWithEngine has run, at the patterns inside the audio engine. Engine
 * positions are in samples and model positions in ticks, so the expected values convert one to the
 * other at 120 beats per minute. Changes made of several steps hang under one parent command,
 * which is undone as a single unit.
 */
#include <gtest/gtest.h>

#include <QUndoCommand>

#include <fstream>

#include "audio/nodes/raw_audio_node.h"
#include "audio/support/audio_files.h"
#include "audio/support/wav_bytes.h"

#include "edit/command/pattern_changed_command.h"
#include "edit/command/pattern_geometry_command.h"
#include "edit/command/pattern_mute_command.h"
#include "edit/command/pattern_name_command.h"
#include "edit/command/pattern_tone_command.h"
#include "view/undo/undo_fixture.h"

namespace zerlin::test {
namespace {

using PatternCommandsTest = UndoFixture;

TEST_F(PatternCommandsTest, UndoOfADeletionReaddsTheSamePatternAndSelectsIt) {
    auto* parent = new QUndoCommand(QStringLiteral("删除分片"));
    (new PatternChangedCommand(*CurrentDocument(), sing_track, pattern_b, parent))->SetDelete(true);
    Push(parent);
    EXPECT_EQ(sing_track->GetPatternIndex(pattern_b), -1);
    Undo();
    EXPECT_EQ(sing_track->GetPatternIndex(pattern_b), 1);
    EXPECT_EQ(pattern_b->GetNoteCount(), 0);
    // The deletion is logged with 1 0 and the return with 0 1, so the view hears of both
    // directions in the order in which they happened.
    EXPECT_EQ(arrangement.calls, (QStringList{"pattern voice/B 1 0", "pattern voice/B 0 1"}));
}

TEST_F(PatternCommandsTest, UndoOfADeletionRegistersThePatternWithTheEngineAgain) {
    // Registration must come before the deletion, or there would be no engine pattern to remove
    // and bring back.
    RegisterWithEngine();
    ASSERT_NE(EnginePattern(*pattern_b), nullptr);
    auto* parent = new QUndoCommand(QStringLiteral("删除分片"));
    (new PatternChangedCommand(*CurrentDocument(), sing_track, pattern_b, parent))->SetDelete(true);
    Push(parent);
    EXPECT_EQ(EnginePattern(*pattern_b), nullptr);
    Undo();
    // The pattern is looked up again after Undo, since the engine held none under this id while it
    // was deleted.
    const auto again = EnginePattern(*pattern_b);
    ASSERT_NE(again, nullptr);
    // At 480 ticks a beat, 3840 ticks are 8 beats, which last 4 seconds at 120 beats per minute.
    EXPECT_EQ(again->getRealStart(), 4 * rate);  // tick 3840 at 120 beats per minute
    Redo();
    EXPECT_EQ(EnginePattern(*pattern_b), nullptr);
}

// Geometry and pitch changes are pushed to the engine both ways; the clip needs a real file.
TEST_F(PatternCommandsTest, GeometryAndShiftReachTheEngineBothWays) {
    audio::test::TempFolder folder;
    const std::string file = folder.File("clip.wav");
    // One second of mono sound at a constant level: as many samples as the rate.
    const auto bytes = audio::test::MakeWav(std::vector<float>(static_cast<size_t>(rate), 0.25f), rate, 1);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before the engine is asked to load it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    audio_pattern->set_audio_file_path(QString::fromStdString(file));
    RegisterWithEngine();
    auto* node = context->getGraph().getNodeForId(
        juce::AudioProcessorGraph::NodeID{static_cast<juce::uint32>(audio_track->engine_track_id())});
    ASSERT_NE(node, nullptr);
    auto* raw = dynamic_cast<audio::RawAudioNode*>(node->getProcessor());
    ASSERT_NE(raw, nullptr);
    // This same clip object is read after both the push and the undo of the shift below, so the
    // shift must reach the clip already in the engine.
    const auto clip = raw->getPattern(audio_pattern->pattern_id().engine_pattern_id());
    ASSERT_NE(clip, nullptr);

    auto* geometry = new PatternGeometryCommand(*CurrentDocument(), pattern_a);
    geometry->SetOldGeometry(0, 1920, 0, 1920);
    // Moving the start to tick 960, two beats, puts it one second in, which is exactly rate
    // samples.
    geometry->SetNewGeometry(960, 1920, 0, 1920);
    Push(geometry);
    EXPECT_EQ(EnginePattern(*pattern_a)->getRealStart(), rate);
    Undo();
    EXPECT_EQ(EnginePattern(*pattern_a)->getRealStart(), 0);

    auto* shift = new PatternToneCommand(*CurrentDocument(), audio_pattern);
    shift->SetOldShift(0.0f);
    shift->SetNewShift(-2.5f);
    Push(shift);
    EXPECT_FLOAT_EQ(clip->getPitch(), -2.5f);
    Undo();
    EXPECT_FLOAT_EQ(clip->getPitch(), 0.0f);
}

TEST_F(PatternCommandsTest, MovingToAnotherTrackUndoesInReverseOrder) {
    auto other = std::make_shared<SingTrack>(QStringLiteral("#FFFFFF"), QStringLiteral("singer-b"));
    other->set_name(QStringLiteral("other"));
    work->AddTrack(other);
    auto* parent = new QUndoCommand(QStringLiteral("移动分片到其他轨道"));
    (new PatternChangedCommand(*CurrentDocument(), sing_track, pattern_b, parent))->SetDelete(true);
    // Without SetDelete the command adds the pattern. The parent runs its children in the order
    // they were created, so the pattern leaves the old track before it enters the new one.
    new PatternChangedCommand(*CurrentDocument(), other, pattern_b, parent);
    Push(parent);
    EXPECT_EQ(other->GetPatternIndex(pattern_b), 0);
    EXPECT_EQ(sing_track->GetPatternIndex(pattern_b), -1);
    // Cleared so that the comparison below sees the calls of Undo alone.
    arrangement.calls.clear();
    Undo();
    EXPECT_EQ(other->GetPatternCount(), 0);
    EXPECT_EQ(sing_track->GetPatternIndex(pattern_b), 1);
    // Undo runs the children backwards: the pattern first leaves the other track, then returns to
    // its own at index 1.
    EXPECT_EQ(arrangement.calls, (QStringList{"pattern other/B 1 0", "pattern voice/B 0 1"}));
}

TEST_F(PatternCommandsTest, GeometryResizesCurvesAndReDerivesTonicsOnRapTracksOnly) {
    for (bool rap : {false, true}) {
        SCOPED_TRACE(rap);
        sing_track->set_is_rap_track(rap);
        const auto note = pattern_a->GetNote(0);
        // The value -7 is a marker. It survives on a normal track, where tonics are left alone,
        // and is replaced on a rap track.
        note->set_tonic(-7);
        auto* command = new PatternGeometryCommand(*CurrentDocument(), pattern_a);
        command->SetOldGeometry(0, 1920, 0, 1920);
        command->SetNewGeometry(480, 3840, 480, 3000);
        Push(command);
        EXPECT_EQ(pattern_a->real_pos(), 480);
        EXPECT_EQ(pattern_a->play_dur(), 3000);
        // The second geometry value is the full duration, and the curve needs one point more: 3840
        // + 1 = 3841, then 1920 + 1 = 1921 after Undo.
        EXPECT_EQ(pattern_a->GetCurve(CurveContainer::kPitchCurve).size(), 3841);
        EXPECT_EQ(note->tonic() != -7, rap);
        Undo();
        EXPECT_EQ(pattern_a->real_pos(), 0);
        EXPECT_EQ(pattern_a->GetCurve(CurveContainer::kPitchCurve).size(), 1921);
    }
    // Two rounds with one push and one undo each give four geometry calls.
    EXPECT_EQ(arrangement.calls.count(QStringLiteral("geometry A")), 4);
}

TEST_F(PatternCommandsTest, NameMuteAndShiftAreSetAndRestored) {
    auto* name = new PatternNameCommand(*CurrentDocument(), pattern_a);
    name->old_name = QStringLiteral("A");
    name->new_name = QStringLiteral("chorus");
    Push(name);
    auto* mute = new PatternMuteCommand(*CurrentDocument(), pattern_a);
    // Only the new mute state is given here, and only the new shift below; Undo must still end at
    // unmuted and at 0.0.
    mute->SetNewMute(true);
    Push(mute);
    auto* shift = new PatternToneCommand(*CurrentDocument(), audio_pattern);
    shift->SetNewShift(-2.5f);
    Push(shift);
    EXPECT_EQ(pattern_a->name(), QStringLiteral("chorus"));
    EXPECT_TRUE(pattern_a->is_mute());
    EXPECT_FLOAT_EQ(audio_pattern->rising_falling_tone(), -2.5f);
    // The commands come off the stack last one first: shift, mute, then name.
    Undo();
    Undo();
    Undo();
    EXPECT_EQ(pattern_a->name(), QStringLiteral("A"));
    EXPECT_FALSE(pattern_a->is_mute());
    EXPECT_FLOAT_EQ(audio_pattern->rising_falling_tone(), 0.0f);
}

}  // namespace
}  // namespace zerlin::test
