// Which patterns wait to be sung again after each kind of edit: the singing queue learns it only
// from the notices the commands and the edits kept off the history tell.
#include <gtest/gtest.h>

#include <QUndoCommand>

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "center/user_work_center.h"
#include "document/document.h"
#include "document/model_notice.h"
#include "edit/command/master_volume_changed_command.h"
#include "edit/command/note_changed_command.h"
#include "edit/command/note_geometry_command.h"
#include "edit/command/params/curve_edit_command.h"
#include "edit/command/params/rap_ctrl_command.h"
#include "edit/command/pattern_changed_command.h"
#include "edit/command/pattern_geometry_command.h"
#include "edit/command/pattern_mute_command.h"
#include "edit/command/pattern_name_command.h"
#include "edit/command/pattern_span_command.h"
#include "edit/command/song_tempo_edit_command.h"
#include "edit/command/song_tone_edit_command.h"
#include "edit/command/track_changed_command.h"
#include "edit/command/track_index_command.h"
#include "edit/command/track_singer_command.h"
#include "edit/command/track_volume_command.h"
#include "edit/edit_test_work.h"
#include "models/rendering/singing_queue.h"
#include "works/bean/audio_pattern.h"
#include "works/bean/audio_track.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin::test {
namespace {

using What = ModelNotice::What;
using Patterns = std::vector<std::shared_ptr<Pattern>>;

// Track one holds the rap pattern `rap` (type 1, the one that sings at the tonic) and `plain`; track
// two holds `other`; an audio track holds `clip`. Nothing waits when a case starts.
// Public: the cases' lambdas reach into the fixture they are given.
class SingingQueueNoticesTest : public ::testing::Test {
public:
    // Build is kept apart from SetUp because the table test calls it again before every case.
    void SetUp() override { Build(); }
    // Replaces every member with a fresh object, so nothing an earlier edit did to a note, pattern
    // or track is carried over. The singing tracks and the audio track are all in place before the
    // work is made current.
    void Build() {
        const EditTestWork made;
        work = made.work;
        one = made.track;
        rap = made.pattern;
        // The case for a changed key rests on this type: of the three singing patterns, only this
        // one is expected to wait there.
        rap->set_rap_type(1);
        plain = std::make_shared<SingPattern>(QStringLiteral("B"), 1920, 1920, 0, 1920);
        one->AddPattern(plain);
        two = std::make_shared<SingTrack>(QStringLiteral("#8E9CB6"), QStringLiteral("singer-b"));
        work->AddTrack(two);
        other = std::make_shared<SingPattern>(QStringLiteral("C"), 0, 1920, 0, 1920);
        two->AddPattern(other);
        // Position 0, length 480 and key 60 are the old geometry that the case of a moved note
        // hands to its command, so the two must be changed together.
        note = std::make_shared<Note>(0, 480, 60);
        other->AddNote(note);
        clips = std::make_shared<AudioTrack>();
        work->AddTrack(clips);
        clip = std::make_shared<AudioPattern>(QStringLiteral("/nonexistent/clip.wav"), "clip", 0, 1920, 0, 1920);
        clips->AddPattern(clip);
        made.MakeCurrent();
        // Clearing comes last, so marks left by an earlier case or made while this work was set up
        // are gone, and whatever waits later comes from the edit under test.
        queue()->Clear();
    }
    void TearDown() override {
        // The queue is shared by the whole process, so marks left here would be seen by later
        // tests. It is emptied before the works centre is destroyed.
        queue()->Clear();
        Singleton<UserWorkCenter>::DestroyInstance();
    }

    static SingingQueue* queue() { return SingingQueue::GetInstance(); }
    // The audio clip is listed although no case expects it to wait: an edit that marked it by
    // mistake would then show up as an extra entry.
    Patterns Everything() const { return {rap, plain, other, clip}; }
    /// The patterns of `among` that wait.
    static std::set<std::shared_ptr<Pattern>> Waiting(const Patterns& among) {
        // A set of pointers compares patterns by identity, and neither the order of marking nor a
        // pattern listed twice matters.
        std::set<std::shared_ptr<Pattern>> out;
        for (const auto& pattern : among) {
            if (queue()->Waits(*pattern)) {
                out.insert(pattern);
            }
        }
        return out;
    }

    std::shared_ptr<Work> work;
    std::shared_ptr<SingTrack> one;
    std::shared_ptr<SingTrack> two;
    std::shared_ptr<AudioTrack> clips;
    std::shared_ptr<SingPattern> rap;
    std::shared_ptr<SingPattern> plain;
    std::shared_ptr<SingPattern> other;
    std::shared_ptr<AudioPattern> clip;
    std::shared_ptr<Note> note;
};

// Each table row makes one kind of edit on a freshly built work and names the patterns that must
// wait afterwards. The commands are run directly with redo or undo, without the document's
// history.
TEST_F(SingingQueueNoticesTest, EachEditMarksThePatternsWhoseSingingItChanges) {
    struct Case {
        const char* name;
        // Makes the edit; returns the patterns it brought into the work, which must wait too.
        std::function<Patterns(SingingQueueNoticesTest&)> edit;
        // Called after the edit, with the fixture that the edit has worked on, so it returns the
        // pointers of the current build. Patterns the edit brought in are left out here, because
        // the loop adds them itself.
        std::function<Patterns(const SingingQueueNoticesTest&)> waiting;
    };
    const std::vector<Case> cases = {
        {"a note added, then taken back",
         [](SingingQueueNoticesTest& t) {
             NoteChangedCommand command(*CurrentDocument(), SingPatternRef{t.one, t.plain},
                                        std::make_shared<Note>(0, 480, 62));
             command.redo();
             // Taking the pattern out of the queue removes the mark made by redo. Without this
             // step the pattern would still wait from redo, and an undo that told nothing would go
             // unnoticed.
             queue()->Take(*t.plain);
             command.undo();
             return Patterns{};
         },
         [](const auto& t) { return Patterns{t.plain}; }},
        {"a note moved",
         [](SingingQueueNoticesTest& t) {
             NoteGeometryCommand command(*CurrentDocument(), SingPatternRef{t.two, t.other}, t.note);
             command.SetOldGeometry(0, 480, 60);
             command.SetNewGeometry(480, 480, 62);
             command.redo();
             return Patterns{};
         },
         [](const auto& t) { return Patterns{t.other}; }},
        {"a pitch stroke",
         [](SingingQueueNoticesTest& t) {
             CurveEditCommand command(*CurrentDocument(), t.plain, 100, 0, QList<float>(10, -1.0f),
                                      QList<float>(10, 60.0f));
             command.redo();
             return Patterns{};
         },
         [](const auto& t) { return Patterns{t.plain}; }},
        {"a stroke that starts past the pattern writes nothing",
         [](SingingQueueNoticesTest& t) {
             // The ten values start at 5000, past the end of the pattern, so redo finds nothing to
             // write. The expected set is empty: a command that ran but changed no curve must not
             // cause new singing.
             CurveEditCommand command(*CurrentDocument(), t.plain, 5000, 1, QList<float>(10, -1.0f),
                                      QList<float>(10, 0.5f));
             command.redo();
             return Patterns{};
         },
         [](const auto&) { return Patterns{}; }},
        {"a rap pitch trend",
         [](SingingQueueNoticesTest& t) {
             RapCtrlCommand command(*CurrentDocument(), t.other, t.note, -1.0f, -1.0f, 58.0f, 62.0f);
             command.redo();
             return Patterns{};
         },
         [](const auto& t) { return Patterns{t.other}; }},
        {"a pattern moved",
         [](SingingQueueNoticesTest& t) {
             PatternGeometryCommand command(*CurrentDocument(), t.rap);
             command.SetOldGeometry(0, 1920, 0, 1920);
             // Only the first value changes, from 0 to 480, while the other three stay the same.
             // Moving the pattern is enough to make it wait.
             command.SetNewGeometry(480, 1920, 0, 1920);
             command.redo();
             return Patterns{};
         },
         [](const auto& t) { return Patterns{t.rap}; }},
        {"a pattern's played span widened",
         [](SingingQueueNoticesTest& t) {
             // The old span is read from the pattern itself and then stretched to cover 0 to 2400.
             // That reaches past the 1920 the pattern was built with, so the new span really
             // differs from the old one.
             const auto old_span = PatternSpanCommand::SpanOf(*t.plain);
             PatternSpanCommand command(*CurrentDocument(), SingPatternRef{t.one, t.plain}, old_span,
                                        PatternSpanCommand::Covering(old_span, 0, 2400), nullptr);
             command.redo();
             return Patterns{};
         },
         [](const auto& t) { return Patterns{t.plain}; }},
        {"a pattern added",
         [](SingingQueueNoticesTest& t) {
             auto added = std::make_shared<SingPattern>(QStringLiteral("D"), 3840, 1920, 0, 1920);
             PatternChangedCommand command(*CurrentDocument(), t.two, added);
             command.redo();
             // The new pattern is not a member of the fixture, so it is returned here. The loop
             // then both looks at it and expects it to wait, which is why the second lambda
             // returns nothing.
             return Patterns{added};
         },
         [](const auto&) { return Patterns{}; }},
        {"a pattern muted or renamed",
         [](SingingQueueNoticesTest& t) {
             // Two edits share this case because neither may mark anything. They touch different
             // patterns, so a failure shows which of the two did it.
             PatternMuteCommand mute(*CurrentDocument(), t.plain);
             mute.SetOldMute(false);
             mute.SetNewMute(true);
             mute.redo();
             PatternNameCommand name(*CurrentDocument(), t.rap);
             name.old_name = QStringLiteral("A");
             name.new_name = QStringLiteral("A2");
             name.redo();
             return Patterns{};
         },
         [](const auto&) { return Patterns{}; }},
        {"a track's singer changed",
         [](SingingQueueNoticesTest& t) {
             TrackSingerCommand command(*CurrentDocument(), t.one);
             command.old_singer_id = QStringLiteral("singer-a");
             command.new_singer_id = QStringLiteral("singer-c");
             // The singer belongs to the track, so one command must mark both patterns of track
             // one, while the pattern in track two stays out.
             command.redo();
             return Patterns{};
         },
         [](const auto& t) { return Patterns{t.rap, t.plain}; }},
        {"a track added",
         [](SingingQueueNoticesTest& t) {
             auto track = std::make_shared<SingTrack>(QStringLiteral("#336699"), QStringLiteral("singer-d"));
             auto inside = std::make_shared<SingPattern>(0, 1920);
             // The pattern is put into the track before the track joins the work, so no notice of
             // its own announces it. It can only wait if adding a track also marks the patterns
             // already inside.
             track->AddPattern(inside);
             TrackChangedCommand command(*CurrentDocument(), track);
             // The count is read before redo, while the new track is still outside the work.
             command.SetChange(false, t.work->GetTrackCount());
             command.redo();
             return Patterns{inside};
         },
         [](const auto&) { return Patterns{}; }},
        {"a track's volume or the master volume",
         [](SingingQueueNoticesTest& t) {
             // Both volumes are changed in one case, since neither a track's level nor the master
             // level may send a pattern back to be sung.
             TrackVolumeCommand volume(*CurrentDocument(), t.one);
             volume.SetOldVolume(0.0f);
             volume.SetNewVolume(-6.0f);
             volume.redo();
             MasterVolumeChangedCommand master(*CurrentDocument());
             master.SetOldVolume(1.0f);
             master.SetNewVolume(0.5f);
             master.redo();
             return Patterns{};
         },
         [](const auto&) { return Patterns{}; }},
        {"tracks reordered",
         [](SingingQueueNoticesTest&) {
             TrackIndexCommand command(*CurrentDocument());
             // Index 0 and index 1 concern the first two tracks, yet the patterns of both singing
             // tracks must wait, although no note was touched.
             command.SetOldIndex(0);
             command.SetNewIndex(1);
             command.redo();
             return Patterns{};
         },
         [](const auto& t) { return Patterns{t.rap, t.plain, t.other}; }},
        {"the tempo changed",
         [](SingingQueueNoticesTest& t) {
             SongTempoEditCommand command(*CurrentDocument());
             // The order matters: the command records the tempos before the change and again after
             // it. The work itself is changed in between without the command, so the notice that
             // marks the patterns comes with redo.
             command.RecordTempos(true);
             t.work->ModifyTempo(0, 90.0f);
             command.RecordTempos(false);
             command.redo();
             return Patterns{};
         },
         [](const auto& t) { return Patterns{t.rap, t.plain, t.other}; }},
        {"the key changed",
         [](SingingQueueNoticesTest& t) {
             SongToneEditCommand command(*CurrentDocument());
             command.RecordTones(true);
             // Clearing first leaves the added tone at position 0 as the only one. The recordings
             // on either side of the change follow the same order as for the tempo.
             t.work->ClearTones();
             t.work->AddTone(0, QStringLiteral("D大调"));
             command.RecordTones(false);
             command.redo();
             return Patterns{};
         },
         [](const auto& t) { return Patterns{t.rap}; }},
        {"off the history, in a pattern",
         [](SingingQueueNoticesTest& t) {
             // The notice names both track and pattern, and the narrower of the two decides: the
             // one pattern waits and not the rest of the work.
             CurrentDocument()->Tell({What::kEditedOffHistory, t.two, t.other});
             return Patterns{};
         },
         [](const auto& t) { return Patterns{t.other}; }},
        {"off the history, in a track",
         [](SingingQueueNoticesTest& t) {
             // With no pattern named, the notice covers the whole track, so both patterns of track
             // one wait.
             CurrentDocument()->Tell({What::kEditedOffHistory, t.one});
             return Patterns{};
         },
         [](const auto& t) { return Patterns{t.rap, t.plain}; }},
        {"off the history, naming nothing",
         [](SingingQueueNoticesTest&) {
             // With neither track nor pattern named, the edit could be anywhere, so every singing
             // pattern of the work must wait.
             CurrentDocument()->Tell({What::kEditedOffHistory});
             return Patterns{};
         },
         [](const auto& t) { return Patterns{t.rap, t.plain, t.other}; }},
        {"a setting kept with the work",
         [](SingingQueueNoticesTest&) {
             // Not every notice that names nothing marks the whole work: the kind of change is
             // looked at first, and a change of settings marks none.
             CurrentDocument()->Tell({What::kSettingsChanged});
             return Patterns{};
         },
         [](const auto&) { return Patterns{}; }},
        {"another device rate",
         [](SingingQueueNoticesTest&) {
             CurrentDocument()->Tell({What::kSampleRateChanged});
             return Patterns{};
         },
         [](const auto& t) { return Patterns{t.rap, t.plain, t.other}; }},
        {"the work opened",
         [](SingingQueueNoticesTest&) {
             CurrentDocument()->Tell({What::kWorkLoaded});
             return Patterns{};
         },
         [](const auto& t) { return Patterns{t.rap, t.plain, t.other}; }},
        {"the work leaving drops everything",
         [](SingingQueueNoticesTest&) {
             // Loading fills the queue, so that leaving has something to drop. Without it the
             // queue would be empty from the start and the case would pass even if leaving did
             // nothing.
             CurrentDocument()->Tell({What::kWorkLoaded});
             CurrentDocument()->Tell({What::kWorkLeaving});
             return Patterns{};
         },
         [](const auto&) { return Patterns{}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a new build, a later case would start from moved notes, changed tempos and
        // patterns still waiting from the case before.
        Build();
        Patterns brought = c.edit(*this);
        Patterns among = Everything();
        // Patterns brought in by the edit have to be looked at as well. For the added track that
        // makes five patterns checked and one expected.
        among.insert(among.end(), brought.begin(), brought.end());
        Patterns expected = c.waiting(*this);
        // What an edit brings into the work waits to be sung.
        expected.insert(expected.end(), brought.begin(), brought.end());
        // Comparing whole sets catches both mistakes: a pattern that should wait but does not, and
        // one that waits without a reason.
        EXPECT_EQ(Waiting(among), std::set<std::shared_ptr<Pattern>>(expected.begin(), expected.end()));
    }
}

}  // namespace
}  // namespace zerlin::test
