/*
 * Checks how rendering replies end up as per-tick pitch and energy values and as properties of
 * notes. The tests build fragments by hand, attach ready-made replies and pass them to the work.
 * The order matters: ResetParams sizes the vectors and note entries, the Apply calls write replies
 * into them, and the UpdateNote calls copy per-note results to the notes. Rendered curves are read
 * back through the work by pattern id, where -1 stands for no value.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "ai/engine/fragment_feature.h"
#include "works/bean/log_capture.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin {
namespace {

constexpr float kSilence = -1.0f;  // marks a silence syllable in the fixtures below

// A work at 50 BPM (400 ticks per second, so one tick is 2.5 ms and a 5 ms frame is 2 ticks)
// with one singing track holding one pattern.
class RenderedParamsTest : public ::testing::Test {
protected:
    // At 50 BPM a quarter note lasts 1.2 s, which at 400 ticks per second makes 480 ticks. The
    // tick numbers below rest on this tempo: a frame index times 2, or a time in seconds times
    // 400, gives the tick.
    void SetUp() override {
        work_ = std::make_shared<Work>();
        work_->AddTempo(0, 50.0f);
        work_->AddBeat(0, 4, 4);
        track_ = std::make_shared<SingTrack>();
        work_->AddTrack(track_);
        pattern_ = AddPattern(0, 1920);
    }

    // A new pattern has its range flag raised and no vectors in the work yet; a test must call
    // ResetParams before replies can be written for it.
    std::shared_ptr<SingPattern> AddPattern(int real_pos, int real_dur) {
        auto pattern = std::make_shared<SingPattern>(real_pos, real_dur);
        track_->AddPattern(pattern);
        return pattern;
    }
    std::shared_ptr<Note> AddNote(const std::shared_ptr<SingPattern>& pattern, int start) {
        auto note = std::make_shared<Note>(start, 100, 60);
        pattern->AddNote(note);
        return note;
    }

    // A fragment of `pattern` whose syllables start at the given frames (from the pattern's
    // start); a null note makes a silence syllable.
    std::shared_ptr<FragmentFeature> MakeFragment(const std::shared_ptr<SingPattern>& pattern,
                                                  const std::vector<std::pair<int, const Note*>>& syllables) {
        auto fragment = std::make_shared<FragmentFeature>();
        // The id, position and length are taken over now, so a later change of the pattern leaves
        // the fragment as it was. The stale fragment test depends on that.
        fragment->pattern_id() = pattern->pattern_id();
        fragment->set_real_pos(pattern->real_pos());
        fragment->set_real_dur(pattern->real_dur());
        for (const auto& [frame, note] : syllables) {
            auto syllable = std::make_shared<SyllableFeature>();
            syllable->notes().append(std::make_shared<NoteFeature>(frame, 60));
            if (note == nullptr) {
                // One phone for a silence and three for a note: predicted phones are matched by
                // running position, so these counts decide which entry starts each syllable.
                syllable->phone_ids() = {kSilencePhoneId};
            } else {
                syllable->phone_ids() = {20, 21, 22};
                syllable->set_source_note(note);
            }
            fragment->syllables().append(syllable);
        }
        return fragment;
    }

    static std::shared_ptr<ZW::Singing::MetadataReply> Reply(const std::vector<float>& f0s,
                                                             const std::vector<float>& energy) {
        auto reply = std::make_shared<ZW::Singing::MetadataReply>();
        for (float f : f0s) reply->add_f0s(f);
        for (float e : energy) reply->add_energy(e);
        return reply;
    }

    float Energy(const std::shared_ptr<SingPattern>& pattern, int tick) const {
        return work_->GetRenderedCurveValue(pattern->pattern_id(), 1, tick);
    }
    float Pitch(const std::shared_ptr<SingPattern>& pattern, int tick) const {
        return work_->GetRenderedCurveValue(pattern->pattern_id(), 0, tick);
    }

    std::shared_ptr<Work> work_;
    std::shared_ptr<SingTrack> track_;
    std::shared_ptr<SingPattern> pattern_;
};

// Frame 0 sits at the first syllable (tick 8); the fade starts the range earlier, at tick 4; the
// range ends at the last syllable (tick 20).
TEST_F(RenderedParamsTest, SpreadsFramesOverTheFragmentsTicks) {
    const auto note = AddNote(pattern_, 8);
    work_->ResetParams();
    // Frames 4 and 10 are ticks 8 and 20, the second one closing the range. The fade start of 0.01
    // s is tick 4, and the two energies belong to 0.020 s and 0.025 s, which are ticks 8 and 10.
    auto fragment = MakeFragment(pattern_, {{4, note.get()}, {10, nullptr}});
    fragment->SetFade1(0.01, 0.02);
    fragment->set_addition_metadata_reply(Reply({}, {100.0f, 200.0f}));
    work_->ApplyAdditionMetadata(fragment);

    // Tick 9 lies halfway between the two frames, hence 150. Outside the frames but inside the
    // range the nearest value is held.
    const std::pair<int, float> expected[] = {
        {3, -1.0f},                   // before the range: untouched
        {4, 100.0f}, {7, 100.0f},     // before frame 0: the first value
        {8, 100.0f},                  // on frame 0
        {9, 150.0f},                  // 2.5 ms after frame 0
        {10, 200.0f},                 // on frame 1
        {11, 200.0f}, {20, 200.0f},   // past the last frame: the last value
        {21, -1.0f},                  // after the range: untouched
    };
    for (const auto& [tick, value] : expected) {
        EXPECT_FLOAT_EQ(Energy(pattern_, tick), value) << "tick " << tick;
    }
}

TEST_F(RenderedParamsTest, BaseReplyFillsPitchAndConsonantLengths) {
    const auto a = AddNote(pattern_, 40);
    const auto b = AddNote(pattern_, 120);
    const auto later = AddNote(pattern_, 400);
    work_->ResetParams();
    // a at 0.1 s, b at 0.3 s, a silence at 0.5 s; frame 0 at 0.1 s.
    auto fragment = MakeFragment(pattern_, {{20, a.get()}, {60, b.get()}, {100, nullptr}});
    auto reply = Reply({220.0f, 220.0f}, {});
    // Seven entries: three for a, three for b and one for the silence. Times count from frame 0 at
    // 0.1 s, so a's consonant starts at 0.05 s and b's at 0.275 s. Only entries 0 and 3 hold
    // usable times; reading one of the 9.0 fillers instead would give a wrong length.
    const float starts[] = {-0.05f, 9.0f, 9.0f, 0.175f, 9.0f, 9.0f, 9.0f};
    for (float start : starts) {
        reply->add_predictedphones()->set_starttimeinsec(start);
    }
    fragment->set_base_metadata_reply(reply);
    work_->ApplyBaseMetadata(fragment);
    work_->UpdateNoteConsonantLens(pattern_);

    EXPECT_EQ(a->consonant_len(), 20);  // 0.1 s - 0.05 s
    EXPECT_EQ(b->consonant_len(), 10);  // 0.3 s - 0.275 s
    EXPECT_EQ(later->consonant_len(), 0);
    // 220 Hz is MIDI note 57, and the rendered curve holds it half a semitone higher, as 57.5.
    EXPECT_FLOAT_EQ(Pitch(pattern_, 40), 57.5f);
    EXPECT_FLOAT_EQ(Pitch(pattern_, 39), -1.0f);
}

TEST_F(RenderedParamsTest, TooFewPredictedPhonesLeaveLaterSyllablesAlone) {
    const auto a = AddNote(pattern_, 40);
    const auto b = AddNote(pattern_, 120);
    b->set_consonant_len(77);
    work_->ResetParams();
    auto fragment = MakeFragment(pattern_, {{20, a.get()}, {60, b.get()}});
    auto reply = Reply({}, {});
    // Three entries cover the phones of a; b would start at entry 3, which does not exist.
    for (int i = 0; i < 3; ++i) reply->add_predictedphones()->set_starttimeinsec(-0.05f);
    fragment->set_base_metadata_reply(reply);
    work_->ApplyBaseMetadata(fragment);
    work_->UpdateNoteConsonantLens(pattern_);
    EXPECT_EQ(a->consonant_len(), 20);
    EXPECT_EQ(b->consonant_len(), 0);  // its entry from ResetParams, not a value past the reply
}

TEST_F(RenderedParamsTest, RapControlPitchesBecomeMidiNumbers) {
    pattern_->set_rap_type(1);
    const auto n0 = AddNote(pattern_, 40);
    const auto n2 = AddNote(pattern_, 200);
    const auto n3 = AddNote(pattern_, 400);
    work_->ResetParams();
    auto fragment = MakeFragment(pattern_, {{20, n0.get()}, {60, nullptr}, {100, n2.get()}, {200, n3.get()}});
    fragment->set_is_rap(true);
    auto reply = std::make_shared<ZW::Singing::RapMetadataReply>();
    // One control pair per syllable, the silence included: the 1000 Hz pair belongs to the
    // silence, and n2 takes the third pair. 440 Hz gives 69, while 466.16 Hz and 261.63 Hz lie
    // slightly off notes 70 and 60 and still come out whole, so the result is rounded.
    const std::pair<float, float> controls[] = {{440.0f, 466.16f}, {1000.0f, 1000.0f}, {261.63f, 0.0f}};
    for (const auto& [left, right] : controls) {
        auto* info = reply->add_ctrlinfos();
        info->set_leftpitch(left);
        info->set_rightpitch(right);
    }
    fragment->set_rap_metadata_reply(reply);
    fragment->set_base_metadata_reply(Reply({}, {}));  // a rap fragment reads its rap reply only

    test::LogCapture log;
    work_->ApplyBaseMetadata(fragment);
    work_->UpdateNoteRapPitches(pattern_);
    EXPECT_TRUE(log.Contains(google::GLOG_INFO, "Left pitch 69"));

    EXPECT_EQ(n0->computed_left_pitch(), 69.0f);
    EXPECT_EQ(n0->computed_right_pitch(), 70.0f);
    EXPECT_EQ(n2->computed_left_pitch(), 60.0f);
    EXPECT_EQ(n2->computed_right_pitch(), 0.0f);  // 0 Hz has no MIDI number: 0, never -inf or NaN
    // No control info for the fourth syllable: the entry ResetParams made stays.
    EXPECT_EQ(n3->computed_left_pitch(), -1.0f);
    EXPECT_EQ(n3->computed_right_pitch(), -1.0f);
}

TEST_F(RenderedParamsTest, AbsentRepliesAndUnsizedVectorsWriteNothing) {
    const auto note = AddNote(pattern_, 8);
    auto fragment = MakeFragment(pattern_, {{4, note.get()}, {10, nullptr}});
    work_->ApplyBaseMetadata(fragment);  // no reply at all
    fragment->set_base_metadata_reply(Reply({220.0f}, {}));
    fragment->set_addition_metadata_reply(Reply({}, {0.5f}));
    work_->ApplyBaseMetadata(fragment);  // ResetParams has not sized the vectors yet
    work_->ApplyAdditionMetadata(fragment);
    EXPECT_FLOAT_EQ(Pitch(pattern_, 8), -1.0f);
    EXPECT_FLOAT_EQ(Energy(pattern_, 8), -1.0f);

    work_->ResetParams();
    // The vectors exist now, so this covers the remaining case: a reply without energies must
    // leave the range at -1 and not fill it with a default.
    fragment->set_addition_metadata_reply(Reply({}, {}));
    work_->ApplyAdditionMetadata(fragment);
    EXPECT_FLOAT_EQ(Energy(pattern_, 8), -1.0f);
}

TEST_F(RenderedParamsTest, RenderedCurveValueReadsOnlyPitchAndEnergy) {
    const auto note = AddNote(pattern_, 0);
    work_->ResetParams();
    // The syllables stand at ticks 0, 2 and 6, and the four values of each reply fall on ticks 0,
    // 2, 4 and 6. Tick 4 is therefore a rendered 0 Hz and tick 100 was never reached, yet both
    // read -1.
    auto fragment = MakeFragment(pattern_, {{0, note.get()}, {1, nullptr}, {3, nullptr}});
    fragment->set_base_metadata_reply(Reply({220.0f, 0.0f, 0.0f, 0.0f}, {}));
    fragment->set_addition_metadata_reply(Reply({}, {0.25f, 0.25f, 0.25f, 0.25f}));
    work_->ApplyBaseMetadata(fragment);
    work_->ApplyAdditionMetadata(fragment);

    const PatternID& id = pattern_->pattern_id();
    EXPECT_FLOAT_EQ(work_->GetRenderedCurveValue(id, 0, 0), 57.5f);
    EXPECT_FLOAT_EQ(work_->GetRenderedCurveValue(id, 0, 4), -1.0f);     // 0 Hz
    EXPECT_FLOAT_EQ(work_->GetRenderedCurveValue(id, 0, 100), -1.0f);   // never rendered
    EXPECT_FLOAT_EQ(work_->GetRenderedCurveValue(id, 1, 0), 0.25f);
    EXPECT_FLOAT_EQ(work_->GetRenderedCurveValue(id, 2, 0), -1.0f);     // volume has no rendered curve
    // Length 1920 gives slots 0 to 1920, so 1921 is the first tick outside. It and -1 read as no
    // value, like an id the work does not know.
    EXPECT_FLOAT_EQ(work_->GetRenderedCurveValue(id, 0, -1), -1.0f);
    EXPECT_FLOAT_EQ(work_->GetRenderedCurveValue(id, 0, 1921), -1.0f);
    EXPECT_FLOAT_EQ(work_->GetRenderedCurveValue(PatternID(12345), 0, 0), -1.0f);
}

TEST_F(RenderedParamsTest, ClearingAFragmentBlanksItsRangeOnly) {
    const auto a = AddNote(pattern_, 40);
    work_->ResetParams();
    auto whole = MakeFragment(pattern_, {{0, nullptr}, {960, nullptr}});  // ticks 0 .. 1920
    whole->set_base_metadata_reply(Reply({220.0f}, {}));
    whole->set_addition_metadata_reply(Reply({}, {0.5f}));
    work_->ApplyBaseMetadata(whole);
    work_->ApplyAdditionMetadata(whole);

    // Syllables at ticks 40 and 80, the fade from tick 20.
    auto part = MakeFragment(pattern_, {{20, a.get()}, {40, nullptr}});
    part->SetFade1(0.05, 0.06);
    // This reply has no pitches, so applying it adds the consonant length and leaves the 57.5 of
    // the first fragment in place for the clearing to remove.
    auto reply = Reply({}, {});
    reply->add_predictedphones()->set_starttimeinsec(-0.05f);
    part->set_base_metadata_reply(reply);
    work_->ApplyBaseMetadata(part);
    work_->UpdateNoteConsonantLens(pattern_);
    ASSERT_EQ(a->consonant_len(), 20);

    // Clearing also sets the stored consonant length to 0; the note itself shows that only after
    // the next UpdateNoteConsonantLens.
    work_->ClearBaseMetadata(part);
    work_->ClearAdditionMetadata(part);
    work_->UpdateNoteConsonantLens(pattern_);
    EXPECT_EQ(a->consonant_len(), 0);
    // Pitch from the fade start, energy from the first syllable, both to the last syllable.
    const std::tuple<int, float, float> expected[] = {
        {19, 57.5f, 0.5f}, {20, -1.0f, 0.5f}, {39, -1.0f, 0.5f}, {40, -1.0f, -1.0f},
        {80, -1.0f, -1.0f}, {81, 57.5f, 0.5f}};
    for (const auto& [tick, pitch, energy] : expected) {
        EXPECT_FLOAT_EQ(Pitch(pattern_, tick), pitch) << "tick " << tick;
        EXPECT_FLOAT_EQ(Energy(pattern_, tick), energy) << "tick " << tick;
    }

    work_->ResetRenderedPitch(pattern_->pattern_id());
    EXPECT_FLOAT_EQ(Pitch(pattern_, 19), -1.0f);
    EXPECT_FLOAT_EQ(Energy(pattern_, 19), 0.5f);
}

// A fragment made before the pattern shrank reaches past the vectors.
TEST_F(RenderedParamsTest, StaleFragmentsNeverWriteOutsideTheVectors) {
    const auto note = AddNote(pattern_, 0);
    work_->ResetParams();
    auto stale = MakeFragment(pattern_, {{0, note.get()}, {2000, nullptr}});
    // The fragment asks for ticks up to 4000, where its last syllable stands, but the vectors hold
    // only 481 values once the pattern has shrunk. Writing and clearing both have to stop at tick
    // 480.
    stale->set_real_dur(8000);
    stale->set_base_metadata_reply(Reply({220.0f}, {}));
    stale->set_addition_metadata_reply(Reply({}, {0.5f}));
    pattern_->set_real_dur(480);
    work_->ResetParams();
    work_->ApplyBaseMetadata(stale);
    work_->ApplyAdditionMetadata(stale);
    EXPECT_FLOAT_EQ(Energy(pattern_, 480), 0.5f);
    EXPECT_FLOAT_EQ(Energy(pattern_, 481), -1.0f);
    work_->ClearFragmentPitch(stale);
    work_->ClearFragmentAdditions(stale);
    EXPECT_FLOAT_EQ(Energy(pattern_, 480), -1.0f);
}

TEST_F(RenderedParamsTest, ResetParamsGrowsVectorsAndKeepsValues) {
    const auto note = AddNote(pattern_, 0);
    work_->ResetParams();
    auto fragment = MakeFragment(pattern_, {{0, note.get()}, {100, nullptr}});
    fragment->set_addition_metadata_reply(Reply({}, {0.5f}));
    work_->ApplyAdditionMetadata(fragment);
    ASSERT_FLOAT_EQ(Energy(pattern_, 100), 0.5f);

    pattern_->set_real_dur(3840);
    {
        test::LogCapture log;
        work_->ResetParams();
        EXPECT_TRUE(log.Contains(google::GLOG_INFO, "Old size 1921, new size 3841"));
    }
    // ResetParams lowers the flag once the vectors fit. The new ticks 1921 to 3840 hold -1 and the
    // old values stay in place.
    EXPECT_FALSE(pattern_->is_range_changed());
    EXPECT_FLOAT_EQ(Energy(pattern_, 100), 0.5f);
    EXPECT_FLOAT_EQ(Energy(pattern_, 1921), -1.0f);
    EXPECT_FLOAT_EQ(Energy(pattern_, 3840), -1.0f);

    // The new slots exist: a fragment running past the end writes up to tick 3840 and no further.
    auto to_end = MakeFragment(pattern_, {{0, note.get()}, {5000, nullptr}});
    to_end->set_addition_metadata_reply(Reply({}, {0.75f}));
    work_->ApplyAdditionMetadata(to_end);
    EXPECT_FLOAT_EQ(Energy(pattern_, 3840), 0.75f);
    EXPECT_FLOAT_EQ(Energy(pattern_, 3841), -1.0f);
}

TEST_F(RenderedParamsTest, ResetParamsKeepsMovedPatternsAndRemovesDeletedOnes) {
    const auto note = AddNote(pattern_, 0);
    const auto other = AddPattern(3840, 960);
    work_->ResetParams();
    for (const auto& pattern : {pattern_, other}) {
        auto fragment = MakeFragment(pattern, {{0, nullptr}, {100, nullptr}});
        fragment->set_addition_metadata_reply(Reply({}, {0.5f}));
        work_->ApplyAdditionMetadata(fragment);
    }

    // The move raises the range flag, so the vector is fitted again even though both sizes are
    // 961. Its values stay valid because ticks count from the pattern's start, not from the start
    // of the work.
    other->set_real_pos(4800);  // moved: same length
    track_->RemovePattern(pattern_);
    {
        test::LogCapture log;
        work_->ResetParams();
        EXPECT_TRUE(log.Contains(google::GLOG_INFO, "Remove pattern "));
        EXPECT_TRUE(log.Contains(google::GLOG_INFO, "Old size 961, new size 961"));
    }
    EXPECT_FLOAT_EQ(Energy(pattern_, 100), -1.0f);
    EXPECT_FLOAT_EQ(Energy(other, 100), 0.5f);

    note->set_consonant_len(33);
    work_->UpdateNoteConsonantLens(pattern_);  // its hash is gone: the note keeps its value
    EXPECT_EQ(note->consonant_len(), 33);
}

TEST_F(RenderedParamsTest, ResetParamsFitsNoteEntriesAndIsIdempotent) {
    const auto first = AddNote(pattern_, 0);
    work_->ResetParams();
    pattern_->set_rap_type(1);
    auto fragment = MakeFragment(pattern_, {{0, first.get()}});
    fragment->set_is_rap(true);
    auto reply = std::make_shared<ZW::Singing::RapMetadataReply>();
    // The phone starts 0.05 s before the note at tick 0, which makes 20 ticks even though that
    // point lies before the pattern.
    reply->add_predictedphones()->set_starttimeinsec(-0.05f);
    auto* info = reply->add_ctrlinfos();
    info->set_leftpitch(440.0f);
    info->set_rightpitch(440.0f);
    fragment->set_rap_metadata_reply(reply);
    work_->ApplyBaseMetadata(fragment);

    // This note joins after rendering. ResetParams must give it an entry without disturbing those
    // of first, and the 55 shows that the new entry's 0 really is written to the note.
    const auto added = AddNote(pattern_, 400);
    added->set_consonant_len(55);
    work_->ResetParams();
    work_->UpdateNoteConsonantLens(pattern_);
    work_->UpdateNoteRapPitches(pattern_);
    EXPECT_EQ(first->consonant_len(), 20);
    EXPECT_EQ(first->computed_left_pitch(), 69.0f);
    EXPECT_EQ(added->consonant_len(), 0);
    EXPECT_EQ(added->computed_left_pitch(), 0.0f);  // the rap hash had entries: (0, 0)

    test::LogCapture log;
    // Nothing has changed since the previous call, so it logs its own name and no refitting.
    work_->ResetParams();
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"zerlin::Work::ResetParams"});
    work_->UpdateNoteConsonantLens(pattern_);
    EXPECT_EQ(first->consonant_len(), 20);

    // A pattern that lost its notes after rendering keeps no entries.
    pattern_->RemoveNote(first);
    pattern_->RemoveNote(added);
    // Drops the entries of both notes. The note added next gets none until another ResetParams, so
    // the update leaves its 9 alone.
    work_->ResetParams();
    const auto back = AddNote(pattern_, 0);
    back->set_consonant_len(9);
    work_->UpdateNoteConsonantLens(pattern_);
    EXPECT_EQ(back->consonant_len(), 9);
}

// Undoing a delete puts the same pattern back under a new engine id: its vectors come back too,
// or no reply could be merged into it again.
TEST_F(RenderedParamsTest, ResetParamsRebuildsVectorsOfARenumberedPattern) {
    work_->ResetParams();
    // Only the id changes and the range flag stays down, so ResetParams has to notice the missing
    // vectors by itself.
    pattern_->pattern_id().set_engine_pattern_id(7);
    ASSERT_FALSE(pattern_->is_range_changed());
    work_->ResetParams();
    auto fragment = MakeFragment(pattern_, {{0, nullptr}, {100, nullptr}});
    fragment->set_addition_metadata_reply(Reply({}, {0.5f}));
    work_->ApplyAdditionMetadata(fragment);
    EXPECT_FLOAT_EQ(Energy(pattern_, 100), 0.5f);
}

TEST_F(RenderedParamsTest, EditedParamNamesListCurvesWithValuesInRange) {
    EXPECT_TRUE(work_->GetEditedParamNames().isEmpty());
    const auto second = AddPattern(3840, 960);
    // Values count only strictly inside a curve's range: 0 and 127 are outside for pitch and 0 for
    // volume, like the blank -1.
    pattern_->GetCurve(0)[5] = 0.0f;
    pattern_->GetCurve(0)[6] = 127.0f;  // the bounds are not edits
    pattern_->GetCurve(2)[6] = 0.0f;
    EXPECT_TRUE(work_->GetEditedParamNames().isEmpty());

    // A name is listed once for the whole work, although both patterns have energy edits here. The
    // order follows the curve ids: pitch is edited last below and still comes first.
    pattern_->GetCurve(1)[10] = 0.5f;
    second->GetCurve(1)[10] = 0.5f;
    second->GetCurve(2)[10] = 1.9f;
    EXPECT_EQ(work_->GetEditedParamNames(), (QStringList{QStringLiteral("力度"), QStringLiteral("音量")}));
    second->GetCurve(0)[0] = 60.5f;
    EXPECT_EQ(work_->GetEditedParamNames(),
              (QStringList{QStringLiteral("音高"), QStringLiteral("力度"), QStringLiteral("音量")}));
}

// The rendering provider writes while the editors read.
TEST_F(RenderedParamsTest, ReadsRunSafelyDuringRenderingWrites) {
    const auto note = AddNote(pattern_, 0);
    work_->ResetParams();
    auto fragment = MakeFragment(pattern_, {{0, note.get()}, {900, nullptr}});
    fragment->set_base_metadata_reply(Reply({220.0f, 440.0f}, {}));
    fragment->set_addition_metadata_reply(Reply({}, {0.5f}));
    std::atomic<bool> done{false};
    std::thread renderer([&] {
        for (int round = 0; round < 40; ++round) {
            // Alternating lengths make ResetParams resize the vectors in every round while the
            // other thread reads them. The last round, 39, is odd and leaves the pattern at 1920.
            pattern_->set_real_dur(round % 2 == 0 ? 3840 : 1920);
            work_->ResetParams();
            work_->ApplyBaseMetadata(fragment);
            work_->ApplyAdditionMetadata(fragment);
            // Clears pitch and keeps energy, which is why the final check still finds 0.5 at tick
            // 1800, the end of the fragment's range.
            work_->ClearFragmentPitch(fragment);
        }
        done = true;
    });
    while (!done) {
        for (int tick = 0; tick < 3841; tick += 7) {
            const float pitch = Pitch(pattern_, tick);
            ASSERT_FALSE(std::isnan(pitch));
        }
    }
    renderer.join();
    EXPECT_FLOAT_EQ(Energy(pattern_, 1800), 0.5f);
}

}  // namespace
}  // namespace zerlin
