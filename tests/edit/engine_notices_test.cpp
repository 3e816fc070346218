// Commands that change what the engine plays leave the engine alone: they change the model and
// say in their notice which played values changed; the audio side applies them on hearing it.
#include <gtest/gtest.h>

#include <QObject>
#include <QUndoCommand>

#include <functional>
#include <memory>
#include <vector>

#include "audio/audio_bridge.h"
#include "document/document.h"
#include "edit/command/master_volume_changed_command.h"
#include "edit/command/pattern_changed_command.h"
#include "edit/command/pattern_geometry_command.h"
#include "edit/command/pattern_mute_command.h"
#include "edit/command/pattern_name_command.h"
#include "edit/command/pattern_tone_command.h"
#include "edit/command/track_changed_command.h"
#include "edit/command/track_name_command.h"
#include "edit/command/track_pan_command.h"
#include "edit/command/track_reverb_command.h"
#include "edit/command/track_solo_mute_command.h"
#include "edit/command/track_volume_command.h"
#include "edit/edit_test_work.h"
#include "works/bean/audio_pattern.h"
#include "works/bean/audio_track.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin::test {
namespace {

using What = ModelNotice::What;

// The two parts of a notice that the engine tests compare: its kind and the flags of the played
// values it changed. The track or pattern a notice carries is left out and has to be checked
// separately.
struct EngineHeard {
    What what;
    unsigned sound;
    bool operator==(const EngineHeard& other) const { return what == other.what && sound == other.sound; }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EngineHeard. Failures then show both parts as numbers.
void PrintTo(const EngineHeard& heard, std::ostream* out) {
    *out << "{what " << static_cast<int>(heard.what) << ", sound " << heard.sound << "}";
}

// Builds a work with a singing track and an audio track and listens to both signals of its
// document. Applying stores each notice in first; Changed must then bring the same notice and is
// counted in after. Tests run commands on the model and call Take to compare what was heard since
// the last call.
class EngineNoticesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A bridge left by an earlier test in the same process would make the HasInstance checks
        // fail, so each test starts without one.
        Singleton<AudioBridge>::DestroyInstance();
        // This helper dies at the end of SetUp; the shared pointers copied from it keep the work,
        // track and pattern alive. MakeCurrent is not called, so the work is given to the document
        // alone.
        const EditTestWork made;
        work = made.work;
        sing = made.track;
        sung = made.pattern;
        clips = std::make_shared<AudioTrack>();
        // The audio track lands at index 1, behind the singing track at 0, which makes two tracks
        // in all.
        work->AddTrack(clips);
        clip = std::make_shared<AudioPattern>(QStringLiteral("/nonexistent/clip.wav"), "clip", 0, 1920, 0, 1920);
        clips->AddPattern(clip);
        (void)document.SetWork(work);
        // Every notice must reach the engine's listener before anyone else hears it.
        applying = QObject::connect(&document, &Document::Applying,
                                    [this](const ModelNotice& notice) {
                                        first.push_back({notice.what, notice.sound});
                                    });
        // Comparing with the last stored entry is enough because a notice's Changed follows its
        // own Applying before another notice starts.
        changed = QObject::connect(&document, &Document::Changed,
                                   [this](const ModelNotice& notice) {
                                       // On failure this leaves only the lambda, before back()
                                       // could read an empty vector. The notice is then not
                                       // counted, so Take reports a mismatch too.
                                       ASSERT_FALSE(first.empty());
                                       EXPECT_EQ(first.back(), (EngineHeard{notice.what, notice.sound}));
                                       ++after;
                                   });
    }

    // Both lambdas capture this and have no context object to end them. The document is declared
    // first and so destroyed last; without disconnecting, a notice sent that late would reach
    // members already gone.
    void TearDown() override {
        QObject::disconnect(applying);
        QObject::disconnect(changed);
    }

    // Hands over the notices heard since the last call and starts afresh, so every step of a test
    // is judged by itself. Equal counts show that each Applying was followed by its Changed.
    std::vector<EngineHeard> Take() {
        EXPECT_EQ(after, first.size());
        std::vector<EngineHeard> out;
        out.swap(first);
        after = 0;
        return out;
    }

    Document document;
    std::shared_ptr<Work> work;
    std::shared_ptr<SingTrack> sing;
    std::shared_ptr<SingPattern> sung;
    std::shared_ptr<AudioTrack> clips;
    std::shared_ptr<AudioPattern> clip;
    std::vector<EngineHeard> first;
    size_t after = 0;
    QMetaObject::Connection applying;
    QMetaObject::Connection changed;
};

// Each command, run, undone and run again, changes the model each time and tells the same notice
// with the played values it changed; none of them reaches for the engine itself (which would
// bring the bridge into being). A name changes nothing the engine plays.
TEST_F(EngineNoticesTest, CommandsTellWhatTheEnginePlaysAndNeverCallIt) {
    // The cases share one work, and each ends redone, so later cases start from values left by
    // earlier ones. The expected flags therefore follow from the old and new values given to the
    // command, not from a fresh model.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QUndoCommand>()> make;
        // One list serves both directions, since undoing a change touches the same played values
        // as making it.
        std::vector<EngineHeard> told;                 // each of redo, undo, redo
        std::function<bool(bool redone)> model_holds;  // the model after the step
    };
    const Case cases[] = {
        {"track volume",
         [&] {
             auto c = std::make_unique<TrackVolumeCommand>(document, sing);
             c->SetOldVolume(0);
             c->SetNewVolume(-6);
             return c;
         },
         {{What::kTrackChanged, ModelNotice::kVolumeAndPan}},
         [&](bool redone) { return sing->volume() == (redone ? -6.0f : 0.0f); }},
        {"track pan",
         [&] {
             auto c = std::make_unique<TrackPanCommand>(document, sing);
             c->SetOldPan(0);
             c->SetNewPan(-5);
             return c;
         },
         {{What::kTrackChanged, ModelNotice::kVolumeAndPan}},
         [&](bool redone) { return sing->pan() == (redone ? -5.0f : 0.0f); }},
        {"reverb switched on with another preset",
         [&] {
             auto c = std::make_unique<TrackReverbCommand>(document, sing);
             // The switch goes from off to on and the preset from 1 to 3, so both flags are
             // expected. The level stays at -12 and adds nothing.
             c->SetOldReverb(false, 1, -12);
             c->SetNewReverb(true, 3, -12);
             return c;
         },
         {{What::kTrackChanged, ModelNotice::kReverbSwitch | ModelNotice::kReverb}},
         [&](bool redone) { return sing->is_reverb_open() == redone && sing->reverb_type() == (redone ? 3 : 1); }},
        {"reverb switched off alone",
         [&] {
             auto c = std::make_unique<TrackReverbCommand>(document, sing);
             // Preset and level are equal on both sides, which leaves only the switch flag.
             c->SetOldReverb(true, 1, -12);
             c->SetNewReverb(false, 1, -12);
             return c;
         },
         {{What::kTrackChanged, ModelNotice::kReverbSwitch}},
         [&](bool redone) { return sing->is_reverb_open() == !redone; }},
        {"reverb level",
         [&] {
             auto c = std::make_unique<TrackReverbCommand>(document, sing);
             // The switch stays on while the level goes from -12 to -3. The flag is the same
             // kReverb that a changed preset gives.
             c->SetOldReverb(true, 1, -12);
             c->SetNewReverb(true, 1, -3);
             return c;
         },
         {{What::kTrackChanged, ModelNotice::kReverb}},
         [&](bool redone) { return sing->reverb_db() == (redone ? -3.0f : -12.0f); }},
        {"track name",
         [&] {
             auto c = std::make_unique<TrackNameCommand>(document, sing);
             // Old and new names are plain fields. The notice still goes out, with no sound flag
             // set.
             c->old_name = QStringLiteral("a");
             c->new_name = QStringLiteral("b");
             return c;
         },
         {{What::kTrackChanged, ModelNotice::kNoSound}},
         [&](bool redone) { return sing->name() == (redone ? QStringLiteral("b") : QStringLiteral("a")); }},
        {"solo",
         [&] {
             auto c = std::make_unique<TrackSoloMuteCommand>(document, sing);
             // Solo is told by a notice kind of its own, so the flags stay at kNoSound.
             c->SetOldState(false, false);
             c->SetNewState(true, false);
             return c;
         },
         {{What::kTrackSoloChanged, ModelNotice::kNoSound}},
         [&](bool redone) { return sing->solo() == redone; }},
        {"master volume",
         [&] {
             // No track is passed: the command reaches the master through the document's work.
             auto c = std::make_unique<MasterVolumeChangedCommand>(document);
             c->SetOldVolume(0);
             c->SetNewVolume(-3);
             return c;
         },
         {{What::kMasterVolumeChanged, ModelNotice::kNoSound}},
         [&](bool redone) { return work->master().volume() == (redone ? -3.0f : 0.0f); }},
        {"pattern mute",
         [&] {
             auto c = std::make_unique<PatternMuteCommand>(document, sung);
             c->SetOldMute(false);
             c->SetNewMute(true);
             return c;
         },
         {{What::kPatternChanged, ModelNotice::kPatternSound}},
         [&](bool redone) { return sung->is_mute() == redone; }},
        {"clip pitch",
         [&] {
             auto c = std::make_unique<PatternToneCommand>(document, clip);
             // The pitch shift goes from 0 to 2 and shares the kPatternSound flag with the mute
             // case above.
             c->SetOldShift(0);
             c->SetNewShift(2);
             return c;
         },
         {{What::kPatternChanged, ModelNotice::kPatternSound}},
         [&](bool redone) { return clip->rising_falling_tone() == (redone ? 2.0f : 0.0f); }},
        {"pattern name",
         [&] {
             auto c = std::make_unique<PatternNameCommand>(document, sung);
             c->old_name = QStringLiteral("A");
             c->new_name = QStringLiteral("B");
             return c;
         },
         {{What::kPatternChanged, ModelNotice::kNoSound}},
         [&](bool redone) { return sung->name() == (redone ? QStringLiteral("B") : QStringLiteral("A")); }},
        {"clip moved",
         [&] {
             auto c = std::make_unique<PatternGeometryCommand>(document, clip);
             // Only the first of the four numbers differs, 0 against 960, and real_pos must follow
             // it. The move has its own notice kind and needs no flag.
             c->SetOldGeometry(0, 1920, 0, 1920);
             c->SetNewGeometry(960, 1920, 0, 1920);
             return c;
         },
         {{What::kPatternMoved, ModelNotice::kNoSound}},
         [&](bool redone) { return clip->real_pos() == (redone ? 960 : 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto command = c.make();
        // Drops whatever was heard while the command was made, so the next Take holds only the
        // first step's notices.
        Take();
        // The second redo shows that a command can be repeated after an undo, with the same model
        // state and the same notice.
        for (const bool redo : {true, false, true}) {
            // Called on the command itself instead of through Execute, which would add the
            // document's history notice to those compared.
            redo ? command->redo() : command->undo();
            EXPECT_TRUE(c.model_holds(redo));
            EXPECT_EQ(Take(), c.told);
        }
        // HasInstance only asks and creates nothing. Checked after every case, it names the
        // command that brought the bridge up.
        EXPECT_FALSE(Singleton<AudioBridge>::HasInstance());
    }
}

// Adding and removing tracks and patterns: the engine hears each change with the object it
// concerns, after the model holds the new state both ways.
TEST_F(EngineNoticesTest, AddedAndRemovedObjectsAreToldAfterTheModelChanged) {
    auto track = std::make_shared<SingTrack>(QStringLiteral("#ff0000"), QStringLiteral("singer-b"));
    TrackChangedCommand add_track(document, track);
    // Index 1 puts the new track between the two existing ones and moves the audio track to 2
    // until the undo. With false, redo adds the track and undo removes it.
    add_track.SetChange(false, 1);
    PatternChangedCommand remove_pattern(document, sing, sung);
    // Turns the command round: redo takes the pattern out and undo puts it back.
    remove_pattern.SetDelete(true);

    // This listener runs inside redo and undo, so it sees the model at the moment of the notice. A
    // check after the call could not tell whether the model changed before or after the engine
    // heard of it.
    const auto connection = QObject::connect(&document, &Document::Applying,
                                             [&](const ModelNotice& notice) {
                                                 switch (notice.what) {
                                                     case What::kTrackAdded:
                                                         EXPECT_EQ(notice.track, track);
                                                         EXPECT_EQ(work->GetTrack(1), track);
                                                         break;
                                                     case What::kTrackRemoved:
                                                         EXPECT_EQ(notice.track, track);
                                                         // Back to the singing and the audio track.
                                                         EXPECT_EQ(work->GetTrackCount(), 2);
                                                         break;
                                                     case What::kPatternRemoved:
                                                         EXPECT_EQ(notice.pattern, sung);
                                                         // The sung pattern was the only one on its track, so
                                                         // none is left.
                                                         EXPECT_EQ(sing->GetPatternCount(), 0);
                                                         break;
                                                     case What::kPatternAdded:
                                                         EXPECT_EQ(notice.pattern, sung);
                                                         EXPECT_EQ(sing->GetPatternCount(), 1);
                                                         break;
                                                     default: ADD_FAILURE() << "unexpected notice";
                                                 }
                                             });
    add_track.redo();
    add_track.undo();
    remove_pattern.redo();
    remove_pattern.undo();
    // The lambda refers to local variables of this test and must not outlive them.
    QObject::disconnect(connection);
    // Proves that all four notices came, once each and in this order; the switch above would not
    // notice a missing one.
    EXPECT_EQ(Take(), (std::vector<EngineHeard>{{What::kTrackAdded, 0},
                                                {What::kTrackRemoved, 0},
                                                {What::kPatternRemoved, 0},
                                                {What::kPatternAdded, 0}}));
    EXPECT_FALSE(Singleton<AudioBridge>::HasInstance());
}

}  // namespace
}  // namespace zerlin::test
