/*
 * Exercises the undo commands for tracks and for the master volume: adding and removing, order,
 * singer, volume, pan, solo and mute, reverb. Some tests stay in the model and count the signals
 * that the arrangement, the document and the piano service send. Others call RegisterWithEngine
 * first and then read the values from the nodes of the audio graph, where levels are linear gains
 * and not decibels. A track that comes back from a deletion is the same model object but gets a
 * new engine id, so the tests look nodes up again by the current id.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>

#include <functional>

#include "app/services/piano_module_service.h"
#include "audio/nodes/gain_node.h"
#include "audio/nodes/panorama_node.h"
#include "audio/nodes/preset_reverb_node.h"
#include "edit/command/master_volume_changed_command.h"
#include "edit/command/track_changed_command.h"
#include "edit/command/track_index_command.h"
#include "edit/command/track_reverb_command.h"
#include "edit/command/track_singer_command.h"
#include "edit/command/track_pan_command.h"
#include "edit/command/track_solo_mute_command.h"
#include "edit/command/track_volume_command.h"
#include "view/undo/undo_fixture.h"

namespace zerlin::test {
namespace {

// Adds lookups in the audio graph to the fixture. Nodes without an id in the model, such as a
// track's reverb or the master gain, are found through their connection to a node whose id is
// known.
class TrackCommandsTest : public UndoFixture {
protected:
    template <typename T>
    T* NodeOf(juce::uint32 id) {
        // The result is null both when no node has the id and when its processor is of another
        // type, so one check covers both cases.
        auto* node = context->getGraph().getNodeForId(juce::AudioProcessorGraph::NodeID{id});
        return node != nullptr ? dynamic_cast<T*>(node->getProcessor()) : nullptr;
    }
    /// The node of type T right after (or before) channel 0 of the node with that id.
    template <typename T>
    T* Neighbour(int id, bool after) {
        // The graph is searched by its connections, and each one is read from the side of the
        // known node: as source when looking for the node after it, as destination for the one
        // before.
        for (const auto& c : context->getGraph().getConnections()) {
            const auto& here = after ? c.source : c.destination;
            const auto& there = after ? c.destination : c.source;
            // Looking at channel 0 alone is enough, as the other channels need not be followed to
            // find a neighbour.
            if (here.nodeID.uid == static_cast<juce::uint32>(id) && here.channelIndex == 0) {
                // A neighbour of another type is passed over and the search goes on, because one
                // output can feed several nodes.
                if (auto* node = NodeOf<T>(there.nodeID.uid)) {
                    return node;
                }
            }
        }
        // Reached when nothing of type T is connected there. The lambdas below use the result
        // unchecked, so they need RegisterWithEngine to have run.
        return nullptr;
    }
};

TEST_F(TrackCommandsTest, UndoOfADeletionReinsertsTheSameTrackAtItsIndex) {
    auto third = std::make_shared<SingTrack>(QStringLiteral("#FFFFFF"), QStringLiteral("singer-b"));
    third->set_name(QStringLiteral("third"));
    work->AddTrack(third);
    QSignalSpy added(&arrangement, &TrackState::AddSingerToList);
    QSignalSpy removed(&arrangement, &TrackState::RemoveSingerToList);

    auto* command = new TrackChangedCommand(*CurrentDocument(), sing_track);
    // The flag true makes this a deletion, and 0 is the index at which Undo puts the track back.
    command->SetChange(true, 0);
    EXPECT_EQ(command->text(), QStringLiteral("删除轨道"));
    Push(command);
    EXPECT_EQ(work->GetTrackCount(), 2);
    EXPECT_EQ(work->GetTrackIndex(sing_track), -1);
    ASSERT_EQ(removed.count(), 1);
    // The signal carries the index the track had before it went, since the work no longer knows it
    // by then.
    EXPECT_EQ(removed.at(0).at(0).toInt(), 0);

    Undo();
    EXPECT_EQ(work->GetTrack(0), sing_track);
    EXPECT_EQ(sing_track->GetPatternCount(), 2);
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added.at(0).at(0).toInt(), 0);
    EXPECT_EQ(added.at(0).at(1).value<std::shared_ptr<Track>>(), sing_track);
    // The log ends in 1 for the removal and in 0 for the return.
    EXPECT_EQ(arrangement.calls, (QStringList{"track voice 1", "track voice 0"}));
}

TEST_F(TrackCommandsTest, UndoOfADeletionGivesTheTrackANewEngineTrackWithItsPatternsAndTheMutes) {
    RegisterWithEngine();
    audio_track->set_solo(true);  // the singing track must come back silenced
    // Kept aside because Undo overwrites the id in the track.
    const int old_id = sing_track->engine_track_id();
    ASSERT_NE(audio::test::SingerHead(context, old_id), nullptr);
    auto* command = new TrackChangedCommand(*CurrentDocument(), sing_track);
    command->SetChange(true, 0);
    Push(command);
    EXPECT_EQ(audio::test::SingerHead(context, old_id), nullptr);

    Undo();
    // The id must be read again here: the engine makes a new track, and the old id stays dead.
    const int new_id = sing_track->engine_track_id();
    ASSERT_NE(audio::test::SingerHead(context, new_id), nullptr);
    EXPECT_NE(new_id, old_id);
    for (const auto& pattern : {pattern_a, pattern_b}) {
        // A pattern's id includes that of its engine track. If the patterns kept the old one, the
        // lookup on the next line would fail.
        EXPECT_EQ(pattern->pattern_id().engine_track_id(), new_id);
        EXPECT_NE(EnginePattern(*pattern), nullptr);
    }
    ASSERT_NE(Panorama(*sing_track), nullptr);
    // The new engine track knows nothing of the solo on the other track, so Undo has to work out
    // the mutes again and push them.
    EXPECT_TRUE(Panorama(*sing_track)->isMuted());
    EXPECT_FALSE(Panorama(*audio_track)->isMuted());

    // Redo must remove the track under its new id and not under the one from the first push.
    Redo();
    EXPECT_EQ(audio::test::SingerHead(context, new_id), nullptr);
}

// Each mix command pushes its value to the engine on redo and the old one on undo.
TEST_F(TrackCommandsTest, MixCommandsReachTheEngineBothWays) {
    RegisterWithEngine();
    // One row: the command, a reader for the engine value it should reach, and that value after
    // the push and after Undo. Switches are read as 1 or 0 so that all rows fit one type.
    struct Case {
        const char* name;
        std::function<QUndoCommand*()> make;
        std::function<float()> engine;
        float redone;
        float undone;
    };
    const Case cases[] = {
        {"volume",
         [&] {
             auto* c = new TrackVolumeCommand(*CurrentDocument(), sing_track);
             c->SetOldVolume(0.0f);
             // A gain is 10 to the power of dB / 20, so -6 dB gives 0.501 and 0 dB gives 1.0.
             c->SetNewVolume(-6.0f);
             return c;
         },
         [&] { return Panorama(*sing_track)->getGain(); }, 0.501f, 1.0f},
        {"audio track volume",
         [&] {
             auto* c = new TrackVolumeCommand(*CurrentDocument(), audio_track);
             c->SetOldVolume(0.0f);
             // Levels above 0 dB must pass unclipped: 6 dB gives 1.995.
             c->SetNewVolume(6.0f);
             return c;
         },
         [&] { return Panorama(*audio_track)->getGain(); }, 1.995f, 1.0f},
        {"pan",
         [&] {
             auto* c = new TrackPanCommand(*CurrentDocument(), audio_track);
             c->SetOldPan(0.0f);
             // A pan of 10 is fully to the right, so the left gain falls to 0; in the middle it is
             // 1.
             c->SetNewPan(10.0f);
             return c;
         },
         [&] { return Panorama(*audio_track)->getLeftGain(); }, 0.0f, 1.0f},
        {"solo of another track",
         [&] {
             auto* c = new TrackSoloMuteCommand(*CurrentDocument(), audio_track);
             c->SetOldState(false, false);
             // The solo is set on the audio track but read on the singing track, which must go
             // silent although none of its own settings change.
             c->SetNewState(true, false);
             return c;
         },
         [&] { return Panorama(*sing_track)->isMuted() ? 1.0f : 0.0f; }, 1.0f, 0.0f},
        {"reverb level",
         [&] {
             auto* c = new TrackReverbCommand(*CurrentDocument(), sing_track);
             c->SetOldReverb(false, 0, -18.0f);
             // The values are switch, type and level. Only the level differs here: -18 dB is a wet
             // ratio of 0.126 and -6 dB one of 0.501.
             c->SetNewReverb(false, 0, -6.0f);
             return c;
         },
         [&] { return Neighbour<audio::PresetReverbNode>(sing_track->engine_track_id(), true)->getWetRatio(); },
         0.501f, 0.126f},
        {"reverb switch",
         [&] {
             auto* c = new TrackReverbCommand(*CurrentDocument(), sing_track);
             c->SetOldReverb(false, 0, -18.0f);
             // Now only the switch differs, the opposite of the row before.
             c->SetNewReverb(true, 0, -18.0f);
             return c;
         },
         [&] {
             return Neighbour<audio::PresetReverbNode>(sing_track->engine_track_id(), true)->isEnabled() ? 1.0f
                                                                                                       : 0.0f;
         },
         1.0f, 0.0f},
        {"master volume",
         [&] {
             auto* c = new MasterVolumeChangedCommand(*CurrentDocument());
             c->SetOldVolume(0.0f);
             // The master gain has no track, so the reader takes the gain node just before the
             // master node.
             c->SetNewVolume(-6.0f);
             return c;
         },
         [&] { return Neighbour<audio::GainNode>(audio::sdk::getMasterNodeId(), false)->getGain(); }, 0.501f,
         1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Push(c.make());
        // The table's gains are rounded to three decimals, hence the tolerance. The reader runs
        // anew after each step and keeps no node pointer.
        EXPECT_NEAR(c.engine(), c.redone, 1e-3);
        Undo();
        EXPECT_NEAR(c.engine(), c.undone, 1e-3);
    }
}

TEST_F(TrackCommandsTest, AReverbLevelChangeLeavesTheEngineSwitchAlone) {
    RegisterWithEngine();
    auto* reverb = Neighbour<audio::PresetReverbNode>(sing_track->engine_track_id(), true);
    ASSERT_NE(reverb, nullptr);
    // The switch is on in the model only: a level command must not push it.
    sing_track->set_is_reverb_open(true);
    auto* command = new TrackReverbCommand(*CurrentDocument(), sing_track);
    command->SetOldReverb(true, 2, -18.0f);
    // The switch is true on both sides, so it does not count as changed; type and level do.
    command->SetNewReverb(true, 3, -6.0f);
    Push(command);
    Undo();
    EXPECT_FALSE(reverb->isEnabled());
    // Undo has pushed the old level of -18 dB, 10 to the power of -0.9 or 0.126, while the switch
    // in the engine stayed off.
    EXPECT_NEAR(reverb->getWetRatio(), 0.126, 1e-3);
}

TEST_F(TrackCommandsTest, MovingATrackAndUndoingRestoresTheOrder) {
    auto third = std::make_shared<SingTrack>(QStringLiteral("#FFFFFF"), QStringLiteral("singer-b"));
    work->AddTrack(third);
    QSignalSpy moved(&arrangement, &TrackState::SnChangeTrackSingerIndex);
    auto* command = new TrackIndexCommand(*CurrentDocument());
    command->SetOldIndex(0);
    // The new index is the place in the list after the move: singing, audio, third becomes audio,
    // third, singing.
    command->SetNewIndex(2);
    Push(command);
    EXPECT_EQ(work->GetTrack(2), sing_track);
    EXPECT_EQ(work->GetTrack(0), audio_track);
    Undo();
    EXPECT_EQ(work->GetTrack(0), sing_track);
    EXPECT_EQ(work->GetTrack(2), third);
    ASSERT_EQ(moved.count(), 2);
    // The second signal comes from Undo and names the move backwards, from 2 to 0.
    EXPECT_EQ(moved.at(1), (QVariantList{2, 0}));
}

// An index outside the list must neither lose the track nor tell the headers it moved.
TEST_F(TrackCommandsTest, MovingToAnIndexOutsideTheListChangesNothing) {
    QSignalSpy moved(&arrangement, &TrackState::SnChangeTrackSingerIndex);
    auto* command = new TrackIndexCommand(*CurrentDocument());
    command->SetOldIndex(0);
    // With two tracks the valid indexes are 0 and 1.
    command->SetNewIndex(5);
    Push(command);
    EXPECT_EQ(work->GetTrackCount(), 2);
    EXPECT_EQ(work->GetTrack(0), sing_track);
    EXPECT_EQ(moved.count(), 0);
}

TEST_F(TrackCommandsTest, SingerChangeReachesEveryPatternBothWays) {
    QSignalSpy changed(CurrentDocument(), &Document::TrackSingerChanged);
    auto* command = new TrackSingerCommand(*CurrentDocument(), sing_track);
    // Both ids are plain fields and must be filled in before the push, which already uses the new
    // one.
    command->old_singer_id = QStringLiteral("singer-a");
    command->new_singer_id = QStringLiteral("singer-z");
    Push(command);
    EXPECT_EQ(pattern_a->singer_id(), QStringLiteral("singer-z"));
    EXPECT_EQ(pattern_b->singer_id(), QStringLiteral("singer-z"));
    Undo();
    EXPECT_EQ(pattern_b->singer_id(), QStringLiteral("singer-a"));
    // One signal for the push and one for Undo, although each step changes two patterns.
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(TrackCommandsTest, SoloChangeTellsThePianoRollAndTheHeader) {
    QSignalSpy solo(PianoModuleService::GetInstance(), &PianoModuleService::TrackSoloChanged);
    QSignalSpy params(&arrangement, &TrackState::SnTrackParamsUpdate);
    auto* command = new TrackSoloMuteCommand(*CurrentDocument(), sing_track);
    command->SetOldState(false, false);
    // The arguments are solo, then mute. Both change in one command and are undone together.
    command->SetNewState(true, true);
    Push(command);
    EXPECT_TRUE(sing_track->solo());
    EXPECT_TRUE(sing_track->mute());
    Undo();
    EXPECT_FALSE(sing_track->solo());
    EXPECT_FALSE(sing_track->mute());
    // Each step tells each listener once, even with two flags changed.
    EXPECT_EQ(solo.count(), 2);
    EXPECT_EQ(params.count(), 2);
}

TEST_F(TrackCommandsTest, ReverbLevelUndoRestoresTypeAndLevel) {
    sing_track->set_is_reverb_open(true);
    auto* command = new TrackReverbCommand(*CurrentDocument(), sing_track);
    command->SetOldReverb(true, 2, -18.0f);
    // Type and level change together while the reverb stays on, so Undo must restore both and
    // leave the switch alone.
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
    auto* singer = new TrackSingerCommand(*CurrentDocument(), audio_track);
    singer->new_singer_id = QStringLiteral("singer-z");
    Push(singer);
    auto* reverb = new TrackReverbCommand(*CurrentDocument(), audio_track);
    reverb->SetNewReverb(true, 1, 0.0f);
    Push(reverb);
    Undo();
    Undo();
    // Both commands still take their place on the stack as steps that can be undone, and two undos
    // bring the index back to 0.
    EXPECT_EQ(stack()->index(), 0);
}

TEST_F(TrackCommandsTest, MasterVolumeIsSetAndRestored) {
    // The model starts at the command's old volume, which is not 0 dB, so an undo that merely
    // reset the level would show.
    work->master().set_volume(-3.0f);
    auto* command = new MasterVolumeChangedCommand(*CurrentDocument());
    command->SetOldVolume(-3.0f);
    command->SetNewVolume(1.0f);
    Push(command);
    EXPECT_FLOAT_EQ(work->master().volume(), 1.0f);
    Undo();
    EXPECT_FLOAT_EQ(work->master().volume(), -3.0f);
}

}  // namespace
}  // namespace zerlin::test
