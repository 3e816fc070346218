/*
 * Checks the track state behind the scene: creating tracks and patterns, selection, committing
 * pattern edits, and the geometry changes made by a MIDI recording. Changes are followed through
 * three places that have to agree: the work's tracks and patterns, the undo stack, and the items
 * in the scene. An item edit runs from BeginEdit through the SetPending calls to
 * CommitPatternEdits, which turns what changed into one undo step. Signal spies on the piano
 * module service show when a selection reaches the piano roll and when it must not.
 */
#include <QSignalSpy>
#include <QUndoCommand>

#include "app/services/piano_module_service.h"
#include "view/track/item/base_pattern_item.h"
#include "view/track/track_fixture.h"
#include "works/bean/ai_singer.h"
#include "works/bean/singer_list.h"
#include "works/bean/singer_metadata.h"

namespace zerlin::test {
namespace {

// Item() finds the scene item of a pattern and gives null when the scene shows none, which the
// tests use to see an undo remove it. Look the item up again after an undo or a sync instead of
// keeping an older pointer.
class TrackStateTest : public TrackFixture {
protected:
    BasePatternItem* Item(const std::shared_ptr<Pattern>& pattern) const { return state->FindPatternItem(pattern); }
};

TEST_F(TrackStateTest, NewSingingTrackHoldsOneDefaultPatternInOneUndoStepUpToThirtyTracks) {
    // Starting at 29 tracks puts the limit of 30 one step away: the first add succeeds and the
    // next ones, of either kind, must fail without touching the stack.
    FillTracksTo(29);
    ASSERT_TRUE(state->AddNewSingTrack(false, QString()));
    ASSERT_EQ(work->GetTrackCount(), 30);
    EXPECT_EQ(stack()->count(), 1);
    const auto track = std::dynamic_pointer_cast<SingTrack>(work->GetTrack(29));
    ASSERT_TRUE(track);
    ASSERT_EQ(track->GetPatternCount(), 1);
    const auto pattern = track->GetPattern(0);
    EXPECT_EQ(pattern->real_pos(), 0);
    EXPECT_EQ(pattern->play_pos(), 0);
    // 21120 ticks are 11 bars of 1920. The window starts at 0 and covers the whole pattern, so
    // nothing of it is hidden.
    EXPECT_EQ(pattern->real_dur(), 21120);
    EXPECT_EQ(pattern->play_dur(), 21120);
    EXPECT_NE(Item(pattern), nullptr) << "the scene shows the new pattern";

    EXPECT_FALSE(state->AddNewSingTrack(false, QString()));
    EXPECT_FALSE(state->AddNewAudioTrack());
    EXPECT_EQ(work->GetTrackCount(), 30);
    EXPECT_EQ(stack()->count(), 1);
    EXPECT_EQ(ZLToast::GetInstance()->CurrentText(), QStringLiteral("达到轨道上限，无法继续添加"));

    stack()->undo();
    EXPECT_EQ(work->GetTrackCount(), 29);
    EXPECT_EQ(Item(pattern), nullptr);
}

// The rap flag passed in counts only when the singer leaves a choice. A singer that only sings or
// only raps overrides it, one that does both follows it, and an unknown id falls back to a default
// singer picked by the flag, with the unnamed track name.
TEST_F(TrackStateTest, SingerDecidesTheKindNameAndColourOfANewTrack) {
    auto add_singer = [](const QString& id, bool sings, bool raps, const QString& color) {
        auto singer = std::make_shared<AISinger>();
        singer->set_id(id);
        singer->set_name(id + QStringLiteral("-name"));
        singer->set_is_singing(sings);
        singer->set_is_rap(raps);
        auto metadata = std::make_shared<SingerMetadata>();
        metadata->set_track_color(color);
        singer->set_metadata(metadata);
        SingerList::GetInstance()->Append(singer);
    };
    add_singer(QStringLiteral("tst-sings"), true, false, QString());
    add_singer(QStringLiteral("tst-raps"), false, true, QString());
    add_singer(QStringLiteral("tst-both"), true, true, QStringLiteral("#123456"));

    struct Case {
        bool rap;
        QString id;
        bool expect_rap;
        QString expect_singer;
        QString expect_name;
    };
    const QString unknown_name = QStringLiteral("未命名");
    const Case cases[] = {
        {true, QStringLiteral("tst-sings"), false, QStringLiteral("tst-sings"), QStringLiteral("tst-sings-name")},
        {false, QStringLiteral("tst-raps"), true, QStringLiteral("tst-raps"), QStringLiteral("tst-raps-name")},
        {true, QStringLiteral("tst-both"), true, QStringLiteral("tst-both"), QStringLiteral("tst-both-name")},
        {false, QStringLiteral("no-such-singer"), false, QStringLiteral("f532206c-47de-4103-9017-cbb91b3f9366"),
         unknown_name},
        {true, QStringLiteral("no-such-singer"), true, QStringLiteral("fdf0e0c3-2b45-4dd3-b3c7-70fdfa55457f"),
         unknown_name},
    };
    for (const Case& c : cases) {
        const auto track = std::dynamic_pointer_cast<SingTrack>(state->CreateNewSingTrack(c.rap, c.id));
        ASSERT_TRUE(track);
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(track->is_rap_track(), c.expect_rap);
        EXPECT_EQ(track->singer_id(), c.expect_singer);
        EXPECT_EQ(track->name(), c.expect_name);
        ASSERT_EQ(track->GetPatternCount(), 1);
        EXPECT_EQ(std::static_pointer_cast<SingPattern>(track->GetPattern(0))->rap_type() == 1, c.expect_rap);
    }
    // The singer that does both is third of the five cases, so two tracks were added after its own
    // and it sits at count - 3.
    EXPECT_EQ(work->GetTrack(work->GetTrackCount() - 3)->color(), QStringLiteral("#123456"));

    // Inside another command (an import) the track comes without a pattern and is not pushed.
    QUndoCommand parent;
    const auto inner = std::dynamic_pointer_cast<SingTrack>(state->CreateNewSingTrack(false, QString(), &parent, 0));
    EXPECT_EQ(inner->GetPatternCount(), 0);
    EXPECT_EQ(parent.childCount(), 1);
}

// Selecting and opening are separate results here: a singing first pattern gets both, an audio one
// neither.
TEST_F(TrackStateTest, OpeningAWorkSelectsTheFirstPatternAndOpensItOnlyWhenItSings) {
    QSignalSpy switched(PianoModuleService::GetInstance(), &PianoModuleService::SwitchPattern);
    state->SyncAllTrackToScene(true);
    EXPECT_EQ(state->AllPatternItems().size(), 2);
    ASSERT_FALSE(switched.isEmpty());
    EXPECT_EQ(switched.last().at(1).value<std::shared_ptr<SingPattern>>(), pattern_a);
    EXPECT_TRUE(Item(pattern_a)->isSelected());

    // A work whose first pattern is audio: it is neither selected nor opened.
    work->TakeTrack(0);
    // With voice taken out, backing is track 0, and inserting voice at 1 gives backing, voice,
    // rap. The first pattern of the work is now the audio clip, although a singing one follows.
    work->InsertTrack(1, voice);
    switched.clear();
    state->SyncAllTrackToScene(true);
    // The sync may send signals that empty the piano roll, so their number is left open and only a
    // non-null pattern counts as a failure.
    for (const QList<QVariant>& call : switched) {
        EXPECT_EQ(call.at(1).value<std::shared_ptr<SingPattern>>(), nullptr);
    }
    EXPECT_FALSE(Item(clip)->isSelected());
}

// Selecting from code must keep the piano roll as it is, while the sync has to be on again
// afterwards so that the user's own selections still switch it.
TEST_F(TrackStateTest, SelectPatternItemNeverSwitchesThePianoRoll) {
    QSignalSpy switched(PianoModuleService::GetInstance(), &PianoModuleService::SwitchPattern);
    state->SelectPatternItem(clip);
    EXPECT_TRUE(Item(clip)->isSelected());
    EXPECT_FALSE(Item(pattern_a)->isSelected());
    EXPECT_TRUE(switched.isEmpty());
    EXPECT_TRUE(state->IsSelectionSyncEnabled());
    EXPECT_EQ(state->SelectedTracks(), QList<int>{1}) << "the track list still follows";
}

TEST_F(TrackStateTest, SelectingTheOneSelectedPatternAgainChangesAndRepaintsNothing) {
    state->SelectPatternItem(clip);
    // The spy is created after the first selection, so it hears only what the repeated call does.
    QSignalSpy tracks_changed(state.get(), &TrackState::SnSelectedTrackIndexChanged);
    state->SelectPatternItem(clip);
    EXPECT_TRUE(tracks_changed.isEmpty()) << "an edit in the piano roll selects its pattern each time";
    EXPECT_EQ(state->SelectedTracks(), QList<int>{1});

    // Another track picked meanwhile: selecting the pattern brings the track list back to it.
    state->AddSelectedTrack(0);
    // The clip is still the only selected item, but track 0 has joined the track list. A shortcut
    // that looked at the items alone would return early and leave track 0 marked.
    state->SelectPatternItem(clip);
    EXPECT_FALSE(tracks_changed.isEmpty());
    EXPECT_EQ(state->SelectedTracks(), QList<int>{1});
    EXPECT_TRUE(Item(clip)->isSelected());
}

// Covers three levels: no item in edit, an item in edit without a change, and two changes at once.
// The edit has to end in the second case too, even though no step is pushed.
TEST_F(TrackStateTest, CommitPatternEditsPushesOneStepOnlyWhenSomethingChanged) {
    state->CommitPatternEdits(1, nullptr);
    EXPECT_EQ(stack()->count(), 0);

    BasePatternItem* item = Item(pattern_a);
    item->BeginEdit();
    state->CommitPatternEdits(1, nullptr);
    EXPECT_EQ(stack()->count(), 0) << "an edit that changed nothing pushes nothing";
    EXPECT_FALSE(item->IsEditing());

    item->BeginEdit();
    item->SetPendingMute(true);
    item->SetPendingName(QStringLiteral("verse"));
    state->CommitPatternEdits(1, nullptr);
    ASSERT_EQ(stack()->count(), 1);
    // The name is set after the mute, yet the step carries the mute text, so the later call does
    // not decide it. One undo takes back both changes.
    EXPECT_EQ(stack()->text(0), QStringLiteral("分片静音操作")) << "the last kind of change names the step";
    EXPECT_TRUE(pattern_a->is_mute());
    EXPECT_EQ(pattern_a->name(), QStringLiteral("verse"));
    stack()->undo();
    EXPECT_FALSE(pattern_a->is_mute());
    EXPECT_EQ(pattern_a->name(), QStringLiteral("A"));
}

// An invalid target drops the whole move, the new position included: pattern_a stays at 1920
// instead of landing at 3840 on its old track. UpdateGeometry shows the pending place first, so
// the check on pos() proves that the commit puts the item back.
TEST_F(TrackStateTest, AMoveOntoATrackThatCannotTakeThePatternIsDropped) {
    BasePatternItem* item = Item(pattern_a);
    const QPointF home = item->pos();
    // Onto the audio track, then onto the rap track (other rap flag), then past the list.
    for (int target : {1, 2, 3}) {
        item->BeginEdit();
        item->SetPendingTrackIndex(target);
        item->SetPendingRealPos(3840);
        item->UpdateGeometry();
        EXPECT_FALSE(item->IsTargetTrackValid()) << target;
        state->CommitPatternEdits(1, nullptr);
        EXPECT_EQ(stack()->count(), 0) << target;
        EXPECT_EQ(item->pos(), home) << "the item goes back to its pattern";
        EXPECT_EQ(pattern_a->real_pos(), 1920);
    }
}

TEST_F(TrackStateTest, AMoveToAnotherTrackIsOneStepThatUndoRestoresBothTracks) {
    // An unknown singer with the flag false gives an ordinary singing track, which may take
    // pattern_a. It lands at index 3 and already holds its default pattern at tick 0, hence index
    // 1 for the moved pattern below. Its creation is cleared off the stack so that the move is the
    // only step.
    auto second = std::dynamic_pointer_cast<SingTrack>(state->CreateNewSingTrack(false, QStringLiteral("none")));
    stack()->clear();
    BasePatternItem* item = Item(pattern_a);
    item->BeginEdit();
    item->SetPendingTrackIndex(3);
    item->SetPendingRealPos(0);
    state->CommitPatternEdits(1, nullptr);
    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->text(0), QStringLiteral("移动分片到其他轨道"));
    EXPECT_EQ(stack()->command(0)->childCount(), 3) << "geometry, delete from the old track, add to the new";
    EXPECT_EQ(voice->GetPatternCount(), 0);
    EXPECT_EQ(second->GetPatternIndex(pattern_a), 1);
    EXPECT_EQ(pattern_a->real_pos(), 0);
    stack()->undo();
    EXPECT_EQ(voice->GetPatternIndex(pattern_a), 0);
    EXPECT_EQ(second->GetPatternIndex(pattern_a), -1);
    EXPECT_EQ(pattern_a->real_pos(), 1920);
    // The delete and the add are undone along with the geometry, so the scene must again hold an
    // item for the pattern, on track 0.
    ASSERT_NE(Item(pattern_a), nullptr);
    EXPECT_EQ(Item(pattern_a)->GetCurrentTrackIndex(), 0);
}

// play_pos counts from the pattern's start, so the window begins at 1920 + 960 = 2880. A take
// starting at 2400 moves it to 2400 - 1920 = 480 and keeps the end: 6720 - 2400 = 4320. A take
// ending at 7000 passes 6720 by 280, and both the pattern and its window grow by a full 21120.
TEST_F(TrackStateTest, MidiRecordingGrowsThePatternWindowOnlyWhereItWroteOutside) {
    // Pattern A: P 1920, L 7680; its window is set to O 960, D 3840 (ticks 2880..6720).
    pattern_a->set_play_pos(960);
    pattern_a->set_play_dur(3840);
    struct Case {
        int start, end;
        int children;
        int l, o, d;
    };
    const Case cases[] = {
        {3000, 6000, 0, 7680, 960, 3840},                 // inside the window
        {2400, 6000, 1, 7680, 480, 4320},                 // starts before the window, after P
        {3000, 7000, 1, 7680 + 21120, 960, 3840 + 21120},  // ends after the window
        {1000, 6000, 0, 7680, 960, 3840},                 // starts before P: not moved
    };
    for (const Case& c : cases) {
        // The command is never pushed on a stack, so the test runs redo and undo itself. The undo
        // also brings back the starting window that the next case counts on.
        QUndoCommand record;
        state->ChangePatternGeometryByMidiRecord(&record, pattern_a, c.start, c.end);
        ASSERT_EQ(record.childCount(), c.children) << c.start << ".." << c.end;
        if (c.children == 0) {
            continue;
        }
        record.redo();
        EXPECT_EQ(pattern_a->real_pos(), 1920);
        EXPECT_EQ(pattern_a->real_dur(), c.l);
        EXPECT_EQ(pattern_a->play_pos(), c.o);
        EXPECT_EQ(pattern_a->play_dur(), c.d);
        record.undo();
        EXPECT_EQ(pattern_a->play_pos(), 960);
    }
    // 1920 + 7680 + 21120 = 30720 is the content end, plus three bars of 1920. This is read after
    // the undo, so undoing the geometry does not shrink the work again.
    EXPECT_EQ(work->duration(), 1920 + 7680 + 21120 + 5760) << "the work grew to the new content end";
}

TEST_F(TrackStateTest, ClipboardAndRecordingAskTheSelection) {
    ZLClipBoard* clipboard = ZLClipBoard::GetInstance();
    // Stands in for the note selection, so that only tracks and patterns can make the clipboard
    // usable.
    clipboard->SetNoteSelectionCheck([] { return false; });
    clipboard->set_focus_type(ZLClipBoard::kFocusTracks);
    scene()->clearSelection();
    EXPECT_FALSE(clipboard->CanOperate());
    state->AddSelectedTrack(7);  // no such track
    EXPECT_FALSE(clipboard->CanOperate());
    state->AddSelectedTrack(1);
    EXPECT_TRUE(clipboard->CanOperate());
    // The focus decides which selection counts: track 1 is still selected, but with the focus on
    // patterns it no longer helps until the clip itself is selected.
    clipboard->set_focus_type(ZLClipBoard::kFocusPatterns);
    EXPECT_FALSE(clipboard->CanOperate());
    state->FindPatternItem(clip)->setSelected(true);
    EXPECT_TRUE(clipboard->CanOperate());

    // Recording goes to the first selected singing track, by track order.
    state->ClearSelectedTracks();
    // Added in reverse so that track order and selection order differ. Voice wins as track 0; once
    // it is removed, the audio track 1 is passed over and rap at 2 becomes the target.
    for (int index : {2, 1, 0}) {
        state->AddSelectedTrack(index);
    }
    ASSERT_TRUE(AudioControl::GetInstance()->SelectRecordTarget());
    EXPECT_EQ(AudioControl::GetInstance()->GetRecordTarget(), voice);
    state->RemoveSelectedTrack(0);
    ASSERT_TRUE(AudioControl::GetInstance()->SelectRecordTarget());
    EXPECT_EQ(AudioControl::GetInstance()->GetRecordTarget(), rap);
}

// The new pattern takes its rap type from the track. It starts at 19200 with the default length of
// 21120, so the work has to reach 40320 + 5760 = 46080.
TEST_F(TrackStateTest, NewPatternFromRecordingOrDoubleClickIsOneSelectedStep) {
    state->CreateNewSingPattern(rap, 19200);
    ASSERT_EQ(rap->GetPatternCount(), 1);
    const auto made = std::static_pointer_cast<SingPattern>(rap->GetPattern(0));
    EXPECT_EQ(made->rap_type(), 1);
    EXPECT_EQ(stack()->text(0), QStringLiteral("添加分片"));
    ASSERT_NE(Item(made), nullptr);
    EXPECT_TRUE(Item(made)->isSelected());
    EXPECT_EQ(work->duration(), 19200 + 21120 + 5760);
}

}  // namespace
}  // namespace zerlin::test
