/*
 * Runs ZLClipBoard's copy, paste, clone and split against the fixture's work and reads the outcome
 * from track counts, pattern positions and the undo stack. The helpers add tracks and patterns
 * straight to the work, without commands, so the steps counted on the stack come from the
 * clipboard. A paste depends on three things that a test sets first: the copied content, the
 * selected tracks and the play position. The clipboard is a singleton, so each test drops it at
 * the end.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "view/clipboard/zl_clip_board.h"
#include "view/track/item/audio_pattern_item.h"
#include "view/track/item/sing_pattern_item.h"
#include "view/undo/undo_fixture.h"

namespace zerlin::test {
namespace {

// The fixture work: track 0 "voice" (patterns A at 0 and B at 3840, each 1920 long; A holds two
// notes), track 1 "backing" (an audio clip at 0). 120 BPM: 960 ticks a second.
class ClipboardContentTest : public UndoFixture {
protected:
    // 96000 ticks are 100 s at 960 ticks a second. The furthest seek in these tests, tick 9600, is
    // 10 s and stays well inside.
    void SetUp() override {
        UndoFixture::SetUp();
        // The transport clamps the play position to the work's length.
        work->set_duration(96000);
    }
    // The clipboard goes before the work, so copied content neither outlives the fixture nor
    // reaches the next test.
    void TearDown() override {
        Singleton<ZLClipBoard>::DestroyInstance();
        UndoFixture::TearDown();
    }
    static ZLClipBoard& board() { return *ZLClipBoard::GetInstance(); }

    std::shared_ptr<SingTrack> AddSingTrack(const QString& name, bool rap = false) {
        auto track = std::make_shared<SingTrack>(QStringLiteral("#50B9FA"), QStringLiteral("singer-a"));
        track->set_name(name);
        track->set_is_rap_track(rap);
        work->AddTrack(track);
        return track;
    }
    // The count before adding equals the index of the new track, so the track at index 5 is named
    // "t5". Nothing happens when the work already has that many tracks.
    void FillTracksUpTo(int count) {
        while (work->GetTrackCount() < count) {
            AddSingTrack(QStringLiteral("t%1").arg(work->GetTrackCount()));
        }
    }
    // The pattern is 1920 ticks long, so it ends at real_pos + 1920; the clone test relies on that
    // end.
    static std::shared_ptr<SingPattern> AddPattern(const std::shared_ptr<SingTrack>& track, const QString& name,
                                                   int real_pos) {
        auto pattern = std::make_shared<SingPattern>(name, real_pos, 1920, 0, 1920);
        track->AddPattern(pattern);
        return pattern;
    }
    // The transport seeks in seconds, so the tick goes through the tempo map: 9600 becomes 10 s.
    // The split test needs the way back to be exact to the tick, since it tells 480 from 481.
    void SeekTick(int tick) { AudioControl::GetInstance()->Seek(work->TickToSecond(tick), true); }
    // Lists patterns as "name@real_pos" in the order the track stores them, which need not be
    // their order in time. A track that is no PatternTrack gives an empty list.
    QStringList PatternNames(int track_index) const {
        QStringList names;
        auto track = std::dynamic_pointer_cast<PatternTrack>(work->GetTrack(track_index));
        for (int i = 0; track && i < track->GetPatternCount(); ++i) {
            names << QStringLiteral("%1@%2").arg(track->GetPattern(i)->name()).arg(track->GetPattern(i)->real_pos());
        }
        return names;
    }
};

TEST_F(ClipboardContentTest, TracksPasteAfterTheLastTrackAsTheNewSelectionUpToThirtyTracks) {
    // The singing track is listed twice on purpose: the copy holds three tracks, and two of them
    // share a source.
    board().CopyTracks({sing_track, audio_track, sing_track});
    QSignalSpy selection(&arrangement, &TrackState::SnSelectedTrackIndexChanged);

    FillTracksUpTo(28);
    // 28 + 3 = 31 is over thirty, so the paste is refused as a whole instead of adding the two
    // tracks that would fit.
    EXPECT_FALSE(board().PasteTracks(&arrangement));
    EXPECT_EQ(work->GetTrackCount(), 28);
    EXPECT_EQ(stack()->count(), 0);

    // Taking index 27 leaves 27 tracks, and 27 + 3 = 30 just fits.
    work->TakeTrack(27);
    // The selected track does not decide where the paste goes. The copies still follow the last
    // track, at 27 to 29, and replace this selection.
    arrangement.AddSelectedTrack(3);
    ASSERT_TRUE(board().PasteTracks(&arrangement));
    ASSERT_EQ(work->GetTrackCount(), 30);
    EXPECT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->text(0), QStringLiteral("粘贴轨道"));
    EXPECT_EQ(arrangement.SelectedTracks(), (QList<int>{27, 28, 29}));
    // One signal in all since the spy was set, although three tracks become selected.
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(work->GetTrack(27)->name(), QStringLiteral("voice"));
    EXPECT_EQ(work->GetTrack(28)->type(), Track::kTypeAudio);
    EXPECT_NE(work->GetTrack(27), sing_track);
    EXPECT_NE(work->GetTrack(27), work->GetTrack(29)) << "each paste of a track is its own copy";
    EXPECT_EQ(PatternNames(27), (QStringList{"A@0", "B@3840"}));

    stack()->undo();
    EXPECT_EQ(work->GetTrackCount(), 27);
}

TEST_F(ClipboardContentTest, PatternsKeepTheirTrackSpacingFromTheLowestSelectedTrack) {
    FillTracksUpTo(5);
    auto t2 = std::static_pointer_cast<SingTrack>(work->GetTrack(2));
    auto t4 = std::static_pointer_cast<SingTrack>(work->GetTrack(4));
    auto p2 = AddPattern(t2, QStringLiteral("p2"), 960);
    auto p4 = AddPattern(t4, QStringLiteral("p4"), 1920);
    // The patterns are passed in reverse track order. The paste goes by their tracks and
    // positions, not by the order of this list.
    board().CopyPatterns(*CurrentDocument(), {p4, p2});
    // Track 0, the lowest selected, takes the patterns of the lowest copied track, 2. The other
    // copied track, 4, keeps its distance of two and lands on track 2, so the selected track 3
    // gets nothing.
    arrangement.AddSelectedTrack(0);
    arrangement.AddSelectedTrack(3);
    // The earliest copied pattern moves to the play position: p2 goes from 960 to 9600, a shift of
    // 8640, and p4 follows from 1920 to 10560.
    SeekTick(9600);

    ASSERT_TRUE(board().PastePatterns(&arrangement, false));
    EXPECT_EQ(PatternNames(0), (QStringList{"A@0", "B@3840", "p2@9600"}));
    EXPECT_EQ(PatternNames(2), (QStringList{"p2@960", "p4@10560"})) << "the spacing of the copy is kept";
    EXPECT_EQ(work->GetTrackCount(), 5);
    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->text(0), QStringLiteral("粘贴分片"));

    // A clone puts each copy right after its source, on the source's track.
    arrangement.ClearSelectedTracks();
    arrangement.AddSelectedTrack(2);
    // The clone uses the clipboard for its own copy. Saving before and restoring after keeps what
    // the user had copied, so the board holds two patterns at the end and not the one that was
    // cloned.
    board().SaveContent();
    board().CopyPatterns(*CurrentDocument(), {p2});
    // With true the play position, still at 9600, plays no part. The copy starts where p2 ends,
    // 960 + 1920 = 2880, and is stored last on the track.
    ASSERT_TRUE(board().PastePatterns(&arrangement, true));
    board().RestoreContent();
    EXPECT_EQ(PatternNames(2), (QStringList{"p2@960", "p4@10560", "p2@2880"}));
    EXPECT_EQ(stack()->text(1), QStringLiteral("克隆分片"));
    EXPECT_EQ(std::get<PatternContent>(board().content()).patterns.size(), 2);
}

TEST_F(ClipboardContentTest, PatternPastesThatDoNotFitChangeNothing) {
    auto rap = AddSingTrack(QStringLiteral("rap"), true);  // index 2
    // The arrange functions run inside the loop, not while the table is built, so each one sets
    // the clipboard and selection just before its paste. The work is shared by all cases.
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"plain singing pattern onto a rap track",
         [&] {
             board().CopyPatterns(*CurrentDocument(), {pattern_a});
             arrangement.AddSelectedTrack(2);
         }},
        {"singing pattern onto an audio track",
         [&] {
             board().CopyPatterns(*CurrentDocument(), {pattern_a});
             arrangement.AddSelectedTrack(1);
         }},
        {"audio clip onto a singing track",
         [&] {
             board().CopyPatterns(*CurrentDocument(), {audio_pattern});
             arrangement.AddSelectedTrack(0);
         }},
        {"new tracks beyond thirty",
         [&] {
             // With no track selected each pattern needs a track of its own, and 29 + 2 = 31 is
             // one too many. This case stays last because its extra tracks remain in the work.
             FillTracksUpTo(29);
             board().CopyPatterns(*CurrentDocument(), {pattern_a, audio_pattern});
         }},
    };
    for (const Case& c : cases) {
        arrangement.ClearSelectedTracks();
        c.arrange();
        // Counted after arrange, which may itself add tracks, so the comparison covers the paste
        // alone.
        const int tracks = work->GetTrackCount();
        EXPECT_FALSE(board().PastePatterns(&arrangement, false)) << c.name;
        EXPECT_EQ(work->GetTrackCount(), tracks) << c.name;
        EXPECT_EQ(PatternNames(0), (QStringList{"A@0", "B@3840"})) << c.name;
        EXPECT_EQ(rap->GetPatternCount(), 0) << c.name;
        EXPECT_EQ(stack()->count(), 0) << c.name;
    }
}

TEST_F(ClipboardContentTest, WithoutASelectedTrackEachPatternGetsANewTrackAtTheEnd) {
    // The rap type on the pattern decides what kind of track is made for it; the checks below
    // expect a rap track for B and a plain one for A.
    pattern_b->set_rap_type(1);
    // Audio lengths are held in seconds here. At 960 ticks a second 2.0 s gives the 1920 ticks
    // expected of the pasted clip.
    audio_pattern->set_real_dur_seconds(2.0);
    audio_pattern->set_play_dur_seconds(2.0);
    board().CopyPatterns(*CurrentDocument(), {pattern_a, pattern_b, audio_pattern});
    SeekTick(4800);
    ASSERT_TRUE(board().PastePatterns(&arrangement, false));
    ASSERT_EQ(work->GetTrackCount(), 5);
    // A and B came from the same track; either may take the first new track.
    const int a_track = PatternNames(2) == QStringList{"A@4800"} ? 2 : 3;
    // The new singing tracks are 2 and 3, which add up to 5, so the one that is not A's is B's.
    const int b_track = 5 - a_track;
    EXPECT_EQ(PatternNames(a_track), (QStringList{"A@4800"}));
    // A and B lie 3840 apart in the source. With A at the play position 4800, B comes to 4800 +
    // 3840 = 8640.
    EXPECT_EQ(PatternNames(b_track), (QStringList{"B@8640"})) << "the singing patterns keep their spacing";
    EXPECT_TRUE(std::static_pointer_cast<SingTrack>(work->GetTrack(b_track))->is_rap_track());
    EXPECT_FALSE(std::static_pointer_cast<SingTrack>(work->GetTrack(a_track))->is_rap_track());
    ASSERT_EQ(work->GetTrack(4)->type(), Track::kTypeAudio);
    auto clip =
        std::static_pointer_cast<AudioPattern>(std::static_pointer_cast<AudioTrack>(work->GetTrack(4))->GetPattern(0));
    EXPECT_EQ(clip->real_pos() + clip->play_pos(), 4800) << "an audio clip's played part starts at the play position";
    EXPECT_EQ(clip->play_dur(), 1920);
    EXPECT_EQ(clip->real_dur(), 1920);
    auto copy =
        std::static_pointer_cast<SingPattern>(std::static_pointer_cast<SingTrack>(work->GetTrack(a_track))->GetPattern(0));
    // The copy reaches down to the notes: editing a pasted note must not change the source.
    EXPECT_NE(copy, pattern_a);
    ASSERT_EQ(copy->GetNoteCount(), 2);
    EXPECT_NE(copy->GetNote(0), pattern_a->GetNote(0));

    // All three new tracks belong to one step, so a single undo goes from 5 tracks back to 2.
    stack()->undo();
    EXPECT_EQ(work->GetTrackCount(), 2);
}

TEST_F(ClipboardContentTest, SplitCutsSelectedPatternsWithAQuarterNoteOnEachSide) {
    auto* item_a = new SingPatternItem(&arrangement, sing_track, pattern_a);
    auto* item_b = new SingPatternItem(&arrangement, sing_track, pattern_b);
    // The scene takes ownership of the items, which is why nothing here deletes them.
    arrangement_scene.addItem(item_a);
    arrangement_scene.addItem(item_b);
    item_a->setSelected(true);
    item_b->setSelected(true);
    // A cut at 480 leaves A exactly 480 ticks on the left, and one at 1440 leaves 1920 - 1440 =
    // 480 on the right. Exactly a quarter note is not enough; each side needs more.
    for (int at : {480, 1440, 5000}) {
        SeekTick(at);
        EXPECT_FALSE(board().SplitPatterns(&arrangement)) << at;
    }
    EXPECT_EQ(stack()->count(), 0);

    // One tick further is enough: 481 on the left and 1439 on the right.
    SeekTick(481);
    ASSERT_TRUE(board().SplitPatterns(&arrangement));
    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->text(0), QStringLiteral("分割分片"));
    EXPECT_EQ(pattern_a->play_pos(), 0);
    EXPECT_EQ(pattern_a->play_dur(), 481);
    ASSERT_EQ(sing_track->GetPatternCount(), 3);
    // The right half is added at the end, after B. It keeps real_pos 0 and is trimmed by its play
    // range, from 481 for 1920 - 481 = 1439 ticks, so the notes need no shifting.
    auto right = std::static_pointer_cast<SingPattern>(sing_track->GetPattern(2));
    EXPECT_EQ(right->real_pos(), 0);
    EXPECT_EQ(right->play_pos(), 481);
    EXPECT_EQ(right->play_dur(), 1439);
    EXPECT_EQ(right->GetNoteCount(), 2) << "both halves keep the whole content";
    // B is selected too, but the play position is outside it, so it stays whole.
    EXPECT_EQ(pattern_b->play_dur(), 1920);

    stack()->undo();
    EXPECT_EQ(pattern_a->play_dur(), 1920);
    EXPECT_EQ(sing_track->GetPatternCount(), 2);
}

}  // namespace
}  // namespace zerlin::test
