/*
 * Checks the track list of a Work and the values computed from it, such as pattern lookups,
 * silencing, the played time range and the song end. Each fixture test starts from fresh objects,
 * three tracks holding four patterns, then edits the work or the tracks and patterns themselves.
 * Those edits reach the work because it shares the same objects through shared_ptr. Expected
 * seconds are ticks divided by 960.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "works/bean/audio_pattern.h"
#include "works/bean/audio_track.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"
#include "works/bean/debug_messages.h"
#include "works/bean/log_capture.h"

namespace zerlin {
namespace {

// A work at 120 BPM (960 ticks a second) in 4/4 with a singing, an audio and a second singing track.
class WorkTracksTest : public ::testing::Test {
protected:
    // The members below are initialised before this body runs, so it can use them although they
    // are declared later. The order of the AddTrack calls gives sing_, audio_ and other_sing_ the
    // indexes 0, 1 and 2.
    WorkTracksTest() {
        work_.AddTempo(0, 120.0f);
        work_.AddBeat(0, 4, 4);
        work_.set_duration(115200);
        sing_->AddPattern(first_);
        sing_->AddPattern(second_);
        audio_->AddPattern(clip_);
        other_sing_->AddPattern(third_);
        work_.AddTrack(sing_);
        work_.AddTrack(audio_);
        work_.AddTrack(other_sing_);
    }

    Work work_;
    std::shared_ptr<SingTrack> sing_ = std::make_shared<SingTrack>("#8E9CB6", "singer");
    std::shared_ptr<AudioTrack> audio_ = std::make_shared<AudioTrack>();
    std::shared_ptr<SingTrack> other_sing_ = std::make_shared<SingTrack>("#FEC37D", "singer");
    std::shared_ptr<SingPattern> first_ = std::make_shared<SingPattern>(0, 1920);
    std::shared_ptr<SingPattern> second_ = std::make_shared<SingPattern>(3840, 1920);
    std::shared_ptr<AudioPattern> clip_ = std::make_shared<AudioPattern>("a.wav", "a", 960, 9600, 960, 960);
    std::shared_ptr<SingPattern> third_ = std::make_shared<SingPattern>(480, 960);
};

TEST_F(WorkTracksTest, ListsKeepArrangementOrder) {
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
    EXPECT_EQ(work_.GetSingTracks(), (QList<std::shared_ptr<Track>>{sing_, other_sing_}));
    EXPECT_EQ(work_.GetAllSingPatterns(), (QList<std::shared_ptr<Pattern>>{first_, second_, third_}));
    const QList<PatternID> ids = work_.GetAllPatternIds();
    ASSERT_EQ(ids.size(), 4);
    // Ids go track by track, not by time: the clip, heard from 1920, comes after second_ at 3840.
    EXPECT_EQ(ids[2], clip_->pattern_id());
    EXPECT_EQ(ids[3], third_->pattern_id());
}

TEST_F(WorkTracksTest, TakeAndInsertMoveATrack) {
    const auto taken = work_.TakeTrack(0);
    EXPECT_EQ(taken, sing_);
    EXPECT_EQ(work_.GetTrackIndex(sing_), -1);
    // Two tracks are left after the take, so index 2 equals the count and appends.
    work_.InsertTrack(2, taken);
    EXPECT_EQ(work_.GetTrackIndex(sing_), 2);
    EXPECT_TRUE(work_.RemoveTrack(sing_));
    EXPECT_FALSE(work_.RemoveTrack(sing_));
    EXPECT_EQ(work_.GetTrackCount(), 2);
}

TEST_F(WorkTracksTest, InvalidTrackIndexIsLoggedAndChangesNothing) {
    test::DebugMessages messages;
    EXPECT_EQ(work_.GetTrack(3), nullptr);
    EXPECT_EQ(work_.TakeTrack(-1), nullptr);
    // With three tracks, index 3 would still append, so 4 is the first one refused.
    work_.InsertTrack(4, std::make_shared<AudioTrack>());
    EXPECT_EQ(messages.lines(), (QStringList{"get track invalid index: 3", "take track invalid index: -1",
                                  "insert track invalid index: 4"}));
    EXPECT_EQ(work_.GetTrackCount(), 3);
}

TEST_F(WorkTracksTest, FindsPatternsByIdentity) {
    EXPECT_EQ(work_.FindTrack(other_sing_.get()), other_sing_);
    EXPECT_EQ(work_.FindPattern(second_->pattern_id()), second_);
    EXPECT_EQ(work_.FindPattern(clip_->pattern_id()), clip_);

    // An id that names the right track but another track's pattern.
    PatternID wrong = third_->pattern_id();
    wrong.set_track(sing_.get());
    EXPECT_EQ(work_.FindPattern(wrong), nullptr);

    // The owner track was removed (an undo keeps it alive elsewhere).
    work_.RemoveTrack(sing_);
    // The capture must exist before the lookup. One FindPattern call logs both error texts, and
    // they are matched letter by letter, spelling included.
    test::LogCapture log;
    EXPECT_EQ(work_.FindPattern(first_->pattern_id()), nullptr);
    EXPECT_TRUE(log.Contains(google::GLOG_ERROR, "Can not found track "));
    EXPECT_TRUE(log.Contains(google::GLOG_ERROR, "Cannot found track "));
    EXPECT_EQ(Work().FindTrack(sing_.get()), nullptr);
    EXPECT_TRUE(log.Contains(google::GLOG_INFO, "Track list is empty "));
}

TEST_F(WorkTracksTest, SilencedTracksFollowMuteAndSolo) {
    EXPECT_FALSE(work_.IsTrackSilenced(nullptr));
    EXPECT_FALSE(work_.IsTrackSilenced(sing_));
    sing_->set_mute(true);
    EXPECT_TRUE(work_.IsTrackSilenced(sing_));
    sing_->set_solo(true);  // muted and soloed: solo wins
    EXPECT_FALSE(work_.IsTrackSilenced(sing_));
    EXPECT_TRUE(work_.IsTrackSilenced(audio_));  // unmuted, but another track is soloed
}

TEST_F(WorkTracksTest, PatternTimeRangeCoversThePlayedParts) {
    // first_ plays 0..1920, second_ 3840..5760, the clip 1920..2880, third_ 480..1440.
    EXPECT_EQ(work_.GetPatternTimeRange(), (std::pair{0.0, 6.0}));
    // first_ now starts after third_, so the start moves to 480 / 960 = 0.5 s, while second_ still
    // sets the end at 5760 / 960 = 6 s.
    first_->set_play_pos(960);
    EXPECT_EQ(work_.GetPatternTimeRange(), (std::pair{0.5, 6.0}));

    Work empty;
    // Without patterns the start lies above the end, so a caller has to test for that before
    // taking end minus start as a length.
    EXPECT_EQ(empty.GetPatternTimeRange(), (std::pair{std::numeric_limits<double>::max(), 0.0}));
    EXPECT_EQ(std::numeric_limits<double>::max(), 1.7976931348623157e308);
}

TEST_F(WorkTracksTest, SongEndsAQuarterNoteAfterTheLastNote) {
    work_.set_duration(9600);
    EXPECT_EQ(work_.GetSongEndSeconds(), 10.0);  // no notes: the song's length
    first_->AddNote(std::make_shared<Note>(0, 960, 60));
    second_->AddNote(std::make_shared<Note>(0, 0, 60));  // ends at tick 3840
    third_->AddNote(std::make_shared<Note>(0, 480, 60));
    // The latest end is second_'s 3840, since the other two notes end at 960. Adding a quarter
    // note gives 3840 + 480 = 4320 ticks, or 4.5 s. The notes now decide, although the duration is
    // still 9600.
    EXPECT_EQ(work_.GetSongEndSeconds(), 4.5);
}

TEST(WorkTest, NewWorkHasMasterVolumeOneDecibel) {
    EXPECT_EQ(Work().master().volume(), 1.0f);
}

}  // namespace
}  // namespace zerlin
