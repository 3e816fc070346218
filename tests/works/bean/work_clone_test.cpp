/*
 * Tests the deep copy of a Work: what is carried over, what is reset, and that later edits on one
 * side do not reach the other. A fixture fills a work, its tracks, patterns, notes and curves
 * mostly with values that differ from the defaults, and the copy is then compared with it field by
 * field. Content goes into new objects, while engine ids, view range, segments, selection and the
 * computed note results return to their unset values. The last test reads the copy on a second
 * thread while the main thread edits the source.
 */
#include <gtest/gtest.h>

#include <thread>

#include "works/bean/audio_pattern.h"
#include "works/bean/audio_track.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"
#include "works/bean/work_clone.h"

namespace zerlin {
namespace {

// Moves the fields away from their defaults, so that one left out of the copy shows up as a
// mismatch. For sp_len, is_selected, state and tonic it works the other way round: the copy has to
// come back without them.
std::shared_ptr<Note> MakeFullNote() {
    auto note = std::make_shared<Note>(480, 240, 62);
    note->set_lyric(QStringLiteral("好"));
    note->SetPronunciation(QStringLiteral("hao"));
    note->set_user_consonant_len(30);
    note->set_consonant_len(25);
    note->set_user_sp_len(120);
    note->set_sp_len(99);
    // All nine values differ, so two swapped fields cannot go unnoticed where they are checked.
    // The third is freq (5.5) and the last is release_vol (0.5).
    note->vibrato()->Set(0.1f, 0.9f, 5.5f, 0.6f, 0.25f, 0.2f, 0.3f, 0.4f, 0.5f);
    note->set_tone(3);
    note->set_left_pitch(61.5f);
    note->set_right_pitch(63.0f);
    note->set_is_selected(true);
    note->set_state(Note::kStateValid);
    note->set_tonic(57);
    return note;
}

// One singing track (rap, reverb on, one pattern with two notes and drawn curves), one audio track
// with one clip, and every timeline list filled.
std::shared_ptr<Work> MakeFixtureWork() {
    auto work = std::make_shared<Work>();
    work->set_piano_cells(16);
    work->set_is_triplets(true);
    work->set_is_open_adsorb(false);
    work->set_duration(20000);
    work->set_is_loop(true);
    work->set_loop_start(960);
    work->set_loop_end(4800);
    work->set_is_last_play(true);
    work->master().set_volume(-3.5f);
    work->set_project_file_path(QStringLiteral("/songs/a.zrlp3"));
    work->set_work_id(42);
    work->AddTempo(0, 120.0f);
    // At 120 bpm this point starts at 3840 / 960 = 4.0 s. That time is worked out by the work and
    // not passed in, and the copy has to arrive at the same value.
    work->AddTempo(3840, 90.0f);
    work->AddBeat(0, 4, 4);
    work->AddBeat(2, 3, 4);
    work->AddTone(0, QStringLiteral("C大调"));
    work->AddMark(1920, QStringLiteral("verse"));
    work->AddMark(7680, QStringLiteral("chorus"));

    auto sing = std::make_shared<SingTrack>(QStringLiteral("#8E9CB6"), QStringLiteral("singer-a"));
    sing->set_name(QStringLiteral("lead"));
    sing->set_volume(-6.0f);
    sing->set_pan(0.25f);
    sing->set_mute(true);
    sing->set_solo(true);
    sing->set_is_reverb_open(true);
    sing->set_reverb_type(3);
    sing->set_reverb_db(-12.0f);
    sing->set_is_rap_track(true);
    // The numbers are real_pos, real_dur, play_pos and play_dur, in that order.
    auto pattern = std::make_shared<SingPattern>(QStringLiteral("p1"), 960, 3000, 100, 2500);
    pattern->set_is_mute(true);
    pattern->set_rap_type(2);
    pattern->set_sing_method_id(QStringLiteral("method-7"));
    // View range and segment are filled in so that the test can see the copy drop them: start_tick
    // reads -1 there and the segment list is empty.
    pattern->SetViewRange(0, 1000, 40, 80);
    pattern->SetSegment(1, 0.0, 1.0, true);
    pattern->AddNote(std::make_shared<Note>(0, 240, 60));
    pattern->AddNote(MakeFullNote());
    // Draws every seventh tick from 0 to 2996 and leaves the ticks between at their fill value,
    // which is -1 in curve 1. A duration of 3000 gives 3001 entries, since both ends count.
    for (int tick = 0; tick <= 3000; tick += 7) {
        pattern->GetCurve(0)[tick] = 60.0f + tick * 0.001f;
        pattern->GetCurve(1)[tick] = 0.5f;
        pattern->GetCurve(2)[tick] = 1.5f;
    }
    // Adding the pattern gives it the singer of the track, which is why no singer id is set on it
    // above.
    sing->AddPattern(pattern);
    work->AddTrack(sing);

    auto audio = std::make_shared<AudioTrack>();
    audio->set_name(QStringLiteral("backing"));
    audio->set_volume(-1.0f);
    auto clip = std::make_shared<AudioPattern>(QStringLiteral("/audio/b.wav"), QStringLiteral("b"), 480, 9600, 240,
                                               4800);
    clip->set_real_pos_seconds(0.5);
    clip->set_real_dur_seconds(10.0);
    clip->set_play_pos_seconds(0.25);
    clip->set_play_dur_seconds(5.0);
    clip->set_rising_falling_tone(-2.0f);
    clip->set_is_fragments_loaded(true);
    clip->set_is_added_to_engine(true);
    clip->set_sample_rate(44100);
    std::list<std::vector<float>> fragments{{0.1f, 0.2f}, {0.3f}};
    clip->SetFragments(fragments);
    // The engine ids 77 here and 5 on the track below must not be carried over; both read -1 in
    // the copy.
    clip->pattern_id().set_engine_pattern_id(77);
    audio->AddPattern(clip);
    audio->set_engine_track_id(5);
    work->AddTrack(audio);
    return work;
}

// The static casts are unchecked, so this needs a work whose track 0 is a singing track with at
// least one pattern. It works on the copy as well because cloning keeps the order of tracks and
// patterns.
std::shared_ptr<SingPattern> SingPatternOf(const std::shared_ptr<Work>& work) {
    return std::static_pointer_cast<SingPattern>(std::static_pointer_cast<SingTrack>(work->GetTrack(0))->GetPattern(0));
}

TEST(WorkCloneTest, CopiesEveryKeptFieldIntoNewObjects) {
    const auto work = MakeFixtureWork();
    const auto copy = CloneWork(work);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, work);

    EXPECT_EQ(copy->piano_cells(), 16);
    EXPECT_TRUE(copy->is_triplets());
    EXPECT_FALSE(copy->is_open_adsorb());
    EXPECT_EQ(copy->duration(), 20000);
    EXPECT_TRUE(copy->is_loop());
    EXPECT_EQ(copy->loop_start(), 960);
    EXPECT_EQ(copy->loop_end(), 4800);
    EXPECT_TRUE(copy->is_last_play());
    EXPECT_FLOAT_EQ(copy->master().volume(), -3.5f);
    EXPECT_EQ(copy->project_file_path(), work->project_file_path());
    EXPECT_EQ(copy->work_id(), 42);

    ASSERT_EQ(copy->GetTempoCount(), 2);
    // Different pointers show that the copy has points of its own; equal fields alone would also
    // pass if both works held the same objects.
    EXPECT_NE(copy->GetTempo(1), work->GetTempo(1));
    EXPECT_EQ(copy->GetTempo(1)->pos(), 3840);
    EXPECT_FLOAT_EQ(copy->GetTempo(1)->bpm(), 90.0f);
    EXPECT_DOUBLE_EQ(copy->GetTempo(1)->start_second(), 4.0);
    ASSERT_EQ(copy->GetBeatCount(), 2);
    EXPECT_EQ(copy->GetBeat(1)->pos(), 2);
    EXPECT_EQ(copy->GetBeat(1)->numerator(), 3);
    ASSERT_EQ(copy->GetToneCount(), 1);
    EXPECT_EQ(copy->GetTone(0)->tone(), QStringLiteral("C大调"));
    // Backups are written from the copy: markers must survive it.
    ASSERT_EQ(copy->GetMarkCount(), 2);
    EXPECT_NE(copy->GetMark(0), work->GetMark(0));
    EXPECT_EQ(copy->GetMark(1)->pos(), 7680);
    EXPECT_EQ(copy->GetMark(1)->mark(), QStringLiteral("chorus"));

    ASSERT_EQ(copy->GetTrackCount(), 2);
    auto sing = std::dynamic_pointer_cast<SingTrack>(copy->GetTrack(0));
    ASSERT_NE(sing, nullptr);
    EXPECT_NE(sing, work->GetTrack(0));
    EXPECT_EQ(sing->color(), QStringLiteral("#8E9CB6"));
    EXPECT_EQ(sing->singer_id(), QStringLiteral("singer-a"));
    EXPECT_EQ(sing->name(), QStringLiteral("lead"));
    EXPECT_FLOAT_EQ(sing->volume(), -6.0f);
    EXPECT_FLOAT_EQ(sing->pan(), 0.25f);
    EXPECT_TRUE(sing->mute());
    EXPECT_TRUE(sing->solo());
    EXPECT_TRUE(sing->is_reverb_open());
    EXPECT_EQ(sing->reverb_type(), 3);
    EXPECT_FLOAT_EQ(sing->reverb_db(), -12.0f);
    EXPECT_TRUE(sing->is_rap_track());

    ASSERT_EQ(sing->GetPatternCount(), 1);
    const auto source_pattern = SingPatternOf(work);
    auto pattern = std::dynamic_pointer_cast<SingPattern>(sing->GetPattern(0));
    ASSERT_NE(pattern, nullptr);
    EXPECT_NE(pattern, source_pattern);
    // The copied pattern must point to the new track. Left at the old owner, it would lead back
    // into the source work.
    EXPECT_EQ(pattern->owner(), sing.get());
    EXPECT_EQ(pattern->name(), QStringLiteral("p1"));
    EXPECT_EQ(pattern->real_pos(), 960);
    EXPECT_EQ(pattern->real_dur(), 3000);
    EXPECT_EQ(pattern->play_pos(), 100);
    EXPECT_EQ(pattern->play_dur(), 2500);
    EXPECT_TRUE(pattern->is_mute());
    EXPECT_EQ(pattern->rap_type(), 2);
    EXPECT_EQ(pattern->singer_id(), QStringLiteral("singer-a"));
    EXPECT_EQ(pattern->sing_method_id(), QStringLiteral("method-7"));
    EXPECT_EQ(pattern->view_range().start_tick, -1);
    EXPECT_TRUE(pattern->segments().isEmpty());
    for (int id = 0; id < 3; ++id) {
        // This compares contents only. Both lists may still share storage until one side writes,
        // and the tests of later edits cover that.
        EXPECT_EQ(pattern->GetCurve(id), source_pattern->GetCurve(id)) << "curve " << id;
    }
    EXPECT_EQ(pattern->curves()->GetLength(), 3001);

    ASSERT_EQ(pattern->GetNoteCount(), 2);
    EXPECT_EQ(pattern->GetNote(0)->start_pos(), 0);
    const auto& note = pattern->GetNote(1);
    const auto& source_note = source_pattern->GetNote(1);
    EXPECT_NE(note, source_note);
    EXPECT_EQ(note->start_pos(), 480);
    EXPECT_EQ(note->width_pos(), 240);
    EXPECT_EQ(note->key_index(), 62);
    EXPECT_EQ(note->lyric(), QStringLiteral("好"));
    EXPECT_EQ(note->pronouncing(), QStringLiteral("hao"));
    EXPECT_EQ(note->user_consonant_len(), 30);
    EXPECT_EQ(note->consonant_len(), 25);
    EXPECT_EQ(note->user_sp_len(), 120);
    EXPECT_EQ(note->tone(), 3);
    EXPECT_FLOAT_EQ(note->left_pitch(), 61.5f);
    EXPECT_FLOAT_EQ(note->right_pitch(), 63.0f);
    EXPECT_NE(note->vibrato(), source_note->vibrato());
    EXPECT_FLOAT_EQ(note->vibrato()->freq(), 5.5f);
    EXPECT_FLOAT_EQ(note->vibrato()->release_vol(), 0.5f);
    // What the work and the editor compute afresh.
    EXPECT_EQ(note->sp_len(), 0);
    EXPECT_FALSE(note->is_selected());
    EXPECT_EQ(note->state(), Note::kStateUnchecked);
    EXPECT_EQ(note->tonic(), -1);

    auto audio = std::dynamic_pointer_cast<AudioTrack>(copy->GetTrack(1));
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->name(), QStringLiteral("backing"));
    EXPECT_FLOAT_EQ(audio->volume(), -1.0f);
    EXPECT_EQ(audio->engine_track_id(), -1);
    auto clip = std::dynamic_pointer_cast<AudioPattern>(audio->GetPattern(0));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->audio_file_path(), QStringLiteral("/audio/b.wav"));
    EXPECT_EQ(clip->real_pos(), 480);
    EXPECT_EQ(clip->real_dur(), 9600);
    EXPECT_EQ(clip->play_pos(), 240);
    EXPECT_EQ(clip->play_dur(), 4800);
    EXPECT_DOUBLE_EQ(clip->real_pos_seconds(), 0.5);
    EXPECT_DOUBLE_EQ(clip->play_dur_seconds(), 5.0);
    EXPECT_FLOAT_EQ(clip->rising_falling_tone(), -2.0f);
    EXPECT_TRUE(clip->is_fragments_loaded());
    EXPECT_EQ(clip->sample_rate(), 44100);
    // Compared by value and in order, so the split into two fragments has to survive as well as
    // the samples.
    EXPECT_EQ(clip->GetFragments(), (std::list<std::vector<float>>{{0.1f, 0.2f}, {0.3f}}));
    EXPECT_EQ(clip->pattern_id().engine_pattern_id(), -1);
}

TEST(WorkCloneTest, EditsOfEitherSideStayOnThatSide) {
    const auto work = MakeFixtureWork();
    const auto copy = CloneWork(work);
    const auto source = SingPatternOf(work);
    const auto cloned = SingPatternOf(copy);

    // One curve is written through the copy and another through the source, so detaching is tested
    // from both sides.
    cloned->GetCurve(0)[7] = 10.0f;
    source->GetCurve(2)[14] = 0.25f;
    cloned->GetNote(1)->vibrato()->set_freq(1.0f);
    cloned->GetNote(1)->set_start_pos(600);
    cloned->set_real_dur(4000);
    copy->GetMark(0)->set_mark(QStringLiteral("changed"));

    // Tick 7 was drawn as 60 + 7 * 0.001.
    EXPECT_FLOAT_EQ(source->GetCurve(0)[7], 60.007f);
    EXPECT_FLOAT_EQ(cloned->GetCurve(2)[14], 1.5f);
    EXPECT_FLOAT_EQ(source->GetNote(1)->vibrato()->freq(), 5.5f);
    EXPECT_EQ(source->GetNote(1)->start_pos(), 480);
    EXPECT_EQ(source->curves()->GetLength(), 3001);
    EXPECT_EQ(cloned->curves()->GetLength(), 4001);
    // Lengthening the copy to 4000 gives 4001 entries there, and the added ticks in curve 1 are
    // filled with -1. The source keeps its 3001.
    EXPECT_FLOAT_EQ(cloned->GetCurve(1)[4000], -1.0f);
    EXPECT_EQ(work->GetMark(0)->mark(), QStringLiteral("verse"));
    // The clipboard pastes one content many times: two copies share nothing with each other either.
    auto again = CloneSingPattern(source);
    // The temporary copy lives until the end of the statement, so both notes exist while they are
    // compared, and equal addresses could only mean a shared note.
    EXPECT_NE(again->GetNote(0), CloneSingPattern(source)->GetNote(0));
}

// These four entry points pass null through, so a caller can clone first and check the result
// once.
TEST(WorkCloneTest, NullAndUnknownGiveNull) {
    EXPECT_EQ(CloneWork(nullptr), nullptr);
    EXPECT_EQ(CloneTrack(nullptr), nullptr);
    EXPECT_EQ(ClonePattern(nullptr), nullptr);
    EXPECT_EQ(CloneNote(nullptr), nullptr);
}

// A backup writes the copy on a pool thread while the editor goes on changing the work: the curve
// lists the two share must detach cleanly.
TEST(WorkCloneTest, ACopyCanBeReadOnAnotherThreadWhileTheSourceIsEdited) {
    const auto work = MakeFixtureWork();
    const auto copy = CloneWork(work);
    // Both patterns are looked up before the thread starts, so the reader touches nothing but the
    // cloned pattern and sum.
    const auto source = SingPatternOf(work);
    const auto cloned = SingPatternOf(copy);
    double sum = 0;
    std::thread reader([&] {
        for (int round = 0; round < 50; ++round) {
            for (int id = 0; id < 3; ++id) {
                // as_const picks the const iterators. The non-const begin of a shared Qt list may
                // detach it, which would turn this read into a write on the copy.
                for (float v : std::as_const(cloned->GetCurve(id))) sum += v;
            }
        }
    });
    for (int tick = 0; tick <= 3000; ++tick) {
        // While the storage is still shared, the first write makes the source detach, possibly in
        // the middle of the reader's loop. The reader must go on seeing the old values.
        source->GetCurve(1)[tick] = 0.9f;
        source->GetNote(0)->set_lyric(QStringLiteral("x"));
    }
    // Until the join sum belongs to the reader, so checking it any earlier would be a data race.
    reader.join();
    // Tick 0 was drawn as 0.5 and tick 1 was left at -1. The source now holds 0.9 at both, so
    // either value would change if a write reached the copy.
    EXPECT_FLOAT_EQ(cloned->GetCurve(1)[0], 0.5f);
    EXPECT_FLOAT_EQ(cloned->GetCurve(1)[1], -1.0f);
    EXPECT_GT(sum, 0.0);
    // The first note was made without a lyric, so the copy keeps the default one and not the x
    // written to the source.
    EXPECT_EQ(cloned->GetNote(0)->lyric(), QStringLiteral("啦"));
}

}  // namespace
}  // namespace zerlin
