#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>

#include "app/services/piano_module_service.h"
#include "view/undo/command/master_volume_changed_command.h"
#include "view/undo/command/track_changed_cmd.h"
#include "view/undo/command/track_index_cmd.h"
#include "view/undo/command/track_reverb_cmd.h"
#include "view/undo/command/track_singer_cmd.h"
#include "view/undo/command/track_solo_mute_cmd.h"
#include "view/undo/undo_fixture.h"

namespace zerlin::test {
namespace {

using TrackCommandsTest = UndoFixture;

TEST_F(TrackCommandsTest, UndoOfADeletionReinsertsTheSameTrackAtItsIndex) {
    auto third = std::make_shared<SingTrack>(QStringLiteral("#FFFFFF"), QStringLiteral("singer-b"));
    third->set_name(QStringLiteral("third"));
    work->AddTrack(third);
    QSignalSpy added(&arrangement, &TrackState::AddSingerToList);
    QSignalSpy removed(&arrangement, &TrackState::RemoveSingerToList);

    auto* command = new TrackChangedCmd(&arrangement, sing_track);
    command->SetChange(true, 0);
    EXPECT_EQ(command->text(), QStringLiteral("删除轨道"));
    Push(command);
    EXPECT_EQ(work->GetTrackCount(), 2);
    EXPECT_EQ(work->GetTrackIndex(sing_track), -1);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(0).toInt(), 0);

    Undo();
    EXPECT_EQ(work->GetTrack(0), sing_track);
    EXPECT_EQ(sing_track->GetPatternCount(), 2);
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added.at(0).at(0).toInt(), 0);
    EXPECT_EQ(added.at(0).at(1).value<std::shared_ptr<Track>>(), sing_track);
    EXPECT_EQ(arrangement.calls, (QStringList{"track voice 1", "track voice 0"}));
}

TEST_F(TrackCommandsTest, MovingATrackAndUndoingRestoresTheOrder) {
    auto third = std::make_shared<SingTrack>(QStringLiteral("#FFFFFF"), QStringLiteral("singer-b"));
    work->AddTrack(third);
    QSignalSpy moved(&arrangement, &TrackState::SnChangeTrackSingerIndex);
    auto* command = new TrackIndexCmd(&arrangement);
    command->SetOldIndex(0);
    command->SetNewIndex(2);
    Push(command);
    EXPECT_EQ(work->GetTrack(2), sing_track);
    EXPECT_EQ(work->GetTrack(0), audio_track);
    Undo();
    EXPECT_EQ(work->GetTrack(0), sing_track);
    EXPECT_EQ(work->GetTrack(2), third);
    ASSERT_EQ(moved.count(), 2);
    EXPECT_EQ(moved.at(1), (QVariantList{2, 0}));
}

// An index outside the list must neither lose the track nor tell the headers it moved.
TEST_F(TrackCommandsTest, MovingToAnIndexOutsideTheListChangesNothing) {
    QSignalSpy moved(&arrangement, &TrackState::SnChangeTrackSingerIndex);
    auto* command = new TrackIndexCmd(&arrangement);
    command->SetOldIndex(0);
    command->SetNewIndex(5);
    Push(command);
    EXPECT_EQ(work->GetTrackCount(), 2);
    EXPECT_EQ(work->GetTrack(0), sing_track);
    EXPECT_EQ(moved.count(), 0);
}

TEST_F(TrackCommandsTest, SingerChangeReachesEveryPatternBothWays) {
    QSignalSpy changed(UndoModuleService::GetInstance(), &UndoModuleService::TrackSingerChanged);
    auto* command = new TrackSingerCmd(&arrangement, sing_track);
    command->old_singer_id = QStringLiteral("singer-a");
    command->new_singer_id = QStringLiteral("singer-z");
    Push(command);
    EXPECT_EQ(pattern_a->singer_id(), QStringLiteral("singer-z"));
    EXPECT_EQ(pattern_b->singer_id(), QStringLiteral("singer-z"));
    Undo();
    EXPECT_EQ(pattern_b->singer_id(), QStringLiteral("singer-a"));
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(TrackCommandsTest, SoloChangeTellsThePianoRollAndTheHeader) {
    QSignalSpy solo(PianoModuleService::GetInstance(), &PianoModuleService::TrackSoloChanged);
    QSignalSpy params(&arrangement, &TrackState::SnTrackParamsUpdate);
    auto* command = new TrackSoloMuteCmd(&arrangement, sing_track);
    command->SetOldState(false, false);
    command->SetNewState(true, true);
    Push(command);
    EXPECT_TRUE(sing_track->solo());
    EXPECT_TRUE(sing_track->mute());
    Undo();
    EXPECT_FALSE(sing_track->solo());
    EXPECT_FALSE(sing_track->mute());
    EXPECT_EQ(solo.count(), 2);
    EXPECT_EQ(params.count(), 2);
}

TEST_F(TrackCommandsTest, ReverbLevelUndoRestoresTypeAndLevel) {
    sing_track->set_is_reverb_open(true);
    auto* command = new TrackReverbCmd(&arrangement, sing_track);
    command->SetOldReverb(true, 2, -18.0f);
    command->SetNewReverb(true, 3, -6.0f);
    Push(command);
    EXPECT_EQ(sing_track->reverb_type(), 3);
    EXPECT_FLOAT_EQ(sing_track->reverb_db(), -6.0f);
    Undo();
    EXPECT_TRUE(sing_track->is_reverb_open());
    EXPECT_EQ(sing_track->reverb_type(), 2);
    EXPECT_FLOAT_EQ(sing_track->reverb_db(), -18.0f);
}

// Singer and reverb commands need a singing track; on another they change nothing.
TEST_F(TrackCommandsTest, SingingOnlyCommandsLeaveAnAudioTrackAlone) {
    auto* singer = new TrackSingerCmd(&arrangement, audio_track);
    singer->new_singer_id = QStringLiteral("singer-z");
    Push(singer);
    auto* reverb = new TrackReverbCmd(&arrangement, audio_track);
    reverb->SetNewReverb(true, 1, 0.0f);
    Push(reverb);
    Undo();
    Undo();
    EXPECT_EQ(stack()->index(), 0);
}

TEST_F(TrackCommandsTest, MasterVolumeIsSetAndRestored) {
    QWidget fader;
    work->master().set_volume(-3.0f);
    auto* command = new MasterVolumeChangedCommand(&fader);
    command->SetOldVolume(-3.0f);
    command->SetNewVolume(1.0f);
    Push(command);
    EXPECT_FLOAT_EQ(work->master().volume(), 1.0f);
    Undo();
    EXPECT_FLOAT_EQ(work->master().volume(), -3.0f);
}

}  // namespace
}  // namespace zerlin::test
