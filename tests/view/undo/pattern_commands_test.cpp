#include <gtest/gtest.h>

#include <QUndoCommand>

#include "view/undo/command/pattern_changed_cmd.h"
#include "view/undo/command/pattern_geometry_cmd.h"
#include "view/undo/command/pattern_mute_cmd.h"
#include "view/undo/command/pattern_name_cmd.h"
#include "view/undo/command/pattern_tone_cmd.h"
#include "view/undo/undo_fixture.h"

namespace zerlin::test {
namespace {

using PatternCommandsTest = UndoFixture;

TEST_F(PatternCommandsTest, UndoOfADeletionReaddsTheSamePatternAndSelectsIt) {
    auto* parent = new QUndoCommand(QStringLiteral("删除分片"));
    (new PatternChangedCmd(&arrangement, sing_track, pattern_b, parent))->SetDelete(true);
    Push(parent);
    EXPECT_EQ(sing_track->GetPatternIndex(pattern_b), -1);
    Undo();
    EXPECT_EQ(sing_track->GetPatternIndex(pattern_b), 1);
    EXPECT_EQ(pattern_b->GetNoteCount(), 0);
    EXPECT_EQ(arrangement.calls, (QStringList{"pattern voice/B 1 0", "pattern voice/B 0 1"}));
}

TEST_F(PatternCommandsTest, MovingToAnotherTrackUndoesInReverseOrder) {
    auto other = std::make_shared<SingTrack>(QStringLiteral("#FFFFFF"), QStringLiteral("singer-b"));
    other->set_name(QStringLiteral("other"));
    work->AddTrack(other);
    auto* parent = new QUndoCommand(QStringLiteral("移动分片到其他轨道"));
    (new PatternChangedCmd(&arrangement, sing_track, pattern_b, parent))->SetDelete(true);
    new PatternChangedCmd(&arrangement, other, pattern_b, parent);
    Push(parent);
    EXPECT_EQ(other->GetPatternIndex(pattern_b), 0);
    EXPECT_EQ(sing_track->GetPatternIndex(pattern_b), -1);
    arrangement.calls.clear();
    Undo();
    EXPECT_EQ(other->GetPatternCount(), 0);
    EXPECT_EQ(sing_track->GetPatternIndex(pattern_b), 1);
    EXPECT_EQ(arrangement.calls, (QStringList{"pattern other/B 1 0", "pattern voice/B 0 1"}));
}

TEST_F(PatternCommandsTest, GeometryResizesCurvesAndReDerivesTonicsOnRapTracksOnly) {
    for (bool rap : {false, true}) {
        SCOPED_TRACE(rap);
        sing_track->set_is_rap_track(rap);
        const auto note = pattern_a->GetNote(0);
        note->set_tonic(-7);
        auto* command = new PatternGeometryCmd(&arrangement, pattern_a);
        command->SetOldGeometry(0, 1920, 0, 1920);
        command->SetNewGeometry(480, 3840, 480, 3000);
        Push(command);
        EXPECT_EQ(pattern_a->real_pos(), 480);
        EXPECT_EQ(pattern_a->play_dur(), 3000);
        EXPECT_EQ(pattern_a->GetCurve(CurveContainer::kPitchCurve).size(), 3841);
        EXPECT_EQ(note->tonic() != -7, rap);
        Undo();
        EXPECT_EQ(pattern_a->real_pos(), 0);
        EXPECT_EQ(pattern_a->GetCurve(CurveContainer::kPitchCurve).size(), 1921);
    }
    EXPECT_EQ(arrangement.calls.count(QStringLiteral("geometry A")), 4);
}

TEST_F(PatternCommandsTest, NameMuteAndShiftAreSetAndRestored) {
    auto* name = new PatternNameCmd(&arrangement, pattern_a);
    name->old_name = QStringLiteral("A");
    name->new_name = QStringLiteral("chorus");
    Push(name);
    auto* mute = new PatternMuteCmd(&arrangement, pattern_a);
    mute->SetNewMute(true);
    Push(mute);
    auto* shift = new PatternToneCmd(&arrangement, audio_pattern);
    shift->SetNewShift(-2.5f);
    Push(shift);
    EXPECT_EQ(pattern_a->name(), QStringLiteral("chorus"));
    EXPECT_TRUE(pattern_a->is_mute());
    EXPECT_FLOAT_EQ(audio_pattern->rising_falling_tone(), -2.5f);
    Undo();
    Undo();
    Undo();
    EXPECT_EQ(pattern_a->name(), QStringLiteral("A"));
    EXPECT_FALSE(pattern_a->is_mute());
    EXPECT_FLOAT_EQ(audio_pattern->rising_falling_tone(), 0.0f);
}

}  // namespace
}  // namespace zerlin::test
