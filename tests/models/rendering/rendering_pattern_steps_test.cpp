// The pattern steps on their own: sort, seek, segments, enqueue, clean and merge.
#include <gtest/gtest.h>

#include "ai/engine/content_ids.h"
#include "ai/engine/score_test_support.h"
#include "audio/sdk/audio_sdk.h"
#include "audio/support/engine_fixture.h"
#include "audio/support/wav_bytes.h"
#include "models/rendering/steps/fragment_audio.h"
#include "models/rendering/steps/wr_cleaning_step.h"
#include "models/rendering/steps/wr_enqueue_step.h"
#include "models/rendering/steps/wr_merge_step.h"
#include "models/rendering/steps/wr_sort_step.h"
#include "models/rendering/wr_seek_pos_handler.h"
#include "models/rendering/wr_shared_state.h"
#include "rendering_test_support.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/work.h"

namespace {

using namespace zerlin;
using zerlin::test::LogCapture;
using zerlin::test::MakeSungFragment;

// A fragment from `start` to `end` seconds within its pattern (the end includes the 0.3 s tail),
// its pattern starting `offset` seconds into the work.
WRFragmentPtr Timed(quint64 hash, double start, double end, double offset = 0.0) {
    // Turns seconds into frames at 200 a second and takes the 0.3 s tail off the last syllable:
    // start 2 and end 5 give frames 400 and 940. Rounding matters because a product that falls
    // just under a whole number would otherwise lose a frame.
    auto f = std::make_shared<FragmentFeature>();
    f->syllables() = {MakeSilenceSyllable(static_cast<int32_t>(std::lround(start * 200))),
                      MakeSilenceSyllable(static_cast<int32_t>(std::lround((end - 0.3) * 200)))};
    f->set_hash_id(hash);
    f->set_real_start_time(offset);
    return f;
}

// Reduces a queue to its hash ids so that a whole order can be compared in one assertion.
std::vector<quint64> Order(const WRWaitingQueue& queue) {
    std::vector<quint64> ids;
    for (const auto& f : queue) {
        ids.push_back(f->hash_id());
    }
    return ids;
}

// Three groups are expected: fragments that hold the position, then later ones by start, then
// those already over. At 10 s the ranges 8-11 and 9.5-12.5 hold the head, 12 and 20 follow, and
// 2-5 comes last.
TEST(SortStep, PutsThePlayHeadFirstThenWhatFollowsThenWhatWasPassed) {
    struct Case {
        const char* name;
        double play_pos;
        std::vector<WRFragmentPtr> fragments;   // hash id = expected place in the order
        std::vector<quint64> order;
    };
    // Positions in the work are the pattern's offset plus the time within it. In the last case
    // both fragments start at 9 s in the work (6 + 3 and 8 + 1), so only their starts within their
    // patterns, 1 and 3, decide the order.
    const Case cases[] = {
        {"around 10 s",
         10.0,
         {Timed(5, 2, 5), Timed(1, 8, 11), Timed(2, 9.5, 12.5), Timed(3, 12, 15), Timed(4, 20, 23)},
         {1, 2, 3, 4, 5}},
        {"at 0 s nothing lies before", 0.0, {Timed(3, 4, 7), Timed(1, 0, 3), Timed(2, 1, 4)}, {1, 2, 3}},
        {"a start at the position holds it, an end there does not",
         5.0,
         {Timed(3, 2, 5), Timed(2, 6, 9), Timed(1, 5, 8)},
         {1, 2, 3}},
        // Both under the head: ordered by their starts within their own patterns.
        {"two patterns under the head", 10.0, {Timed(2, 3, 6, 6.0), Timed(1, 1, 9.5, 8.0)}, {1, 2}},
    };
    for (const Case& c : cases) {
        // The step keeps the play position it was given, so each case uses a new one.
        WRSortStep sort;
        sort.SetPlayPos(c.play_pos);
        WRWaitingQueues waiting;
        for (const auto& f : c.fragments) {
            waiting[kWRSingingTask].append(f);
        }
        sort.Sort(&waiting);
        EXPECT_EQ(Order(waiting[kWRSingingTask]), c.order) << c.name;
    }
}

// 12.5 lies within 12-15, so that fragment leads, 20-23 follows and 2-5 goes last. A seek without
// a position must sort by the 12.5 that the handler remembered.
TEST(SeekHandler, SortsAroundTheCarriedPositionOrKeepsTheLastOne) {
    WRSharedState state;
    WRWaitingQueues& waiting = state.waiting;
    waiting[kWRParameterTask] = {Timed(3, 2, 5), Timed(1, 12, 15), Timed(2, 20, 23)};
    WRSeekPosHandler seek;
    auto run = [&](const WRParams& params) { seek.handle(state, params); };
    run({{QStringLiteral("play_pos"), 12.5}});
    EXPECT_EQ(Order(waiting[kWRParameterTask]), (std::vector<quint64>{1, 2, 3}));
    // The queue is refilled in another order; otherwise the second run could pass without sorting
    // anything.
    waiting[kWRParameterTask] = {Timed(2, 20, 23), Timed(3, 2, 5), Timed(1, 12, 15)};
    LogCapture log;
    run({});
    EXPECT_EQ(Order(waiting[kWRParameterTask]), (std::vector<quint64>{1, 2, 3}));
    EXPECT_TRUE(log.Contains(QStringLiteral("队列重排序后，当前播放位置：12.5")));

    // Nothing waiting: only the parameters and the position are logged.
    waiting.clear();
    // A new capture, since the first already holds the line about the sorted queue that must not
    // appear here.
    LogCapture quiet;
    run({});
    EXPECT_TRUE(quiet.Contains(QStringLiteral("6.0 进度跳转，重新排序等待队列，携带参数：")));
    EXPECT_FALSE(quiet.Contains(QStringLiteral("队列重排序后")));
}

// Fragments are added in time order, with previous_end and gaps carried from call to call;
// AddFragmentSegment updates both. Gap numbers and hash ids are keys of the same map, so the hash
// ids begin at 101 to stay clear of gaps 0, 1 and 2.
TEST(PatternSegments, GapsBeforeBetweenAndAfterFragmentsAreReady) {
    const auto work = zerlin::test::MakeMillisecondWork();
    SingPattern pattern(0, 10000);   // 10 s
    const QList<WRFragmentPtr> fragments = {Timed(101, 0.4, 3.0), Timed(102, 2.5, 5.0), Timed(103, 6.0, 8.0)};
    double previous_end = 0.0;
    int gaps = 0;
    for (int i = 0; i < fragments.size(); ++i) {
        const FragmentFeature& f = *fragments[i];
        // The final argument marks the last fragment, after which the rest of the pattern, here 8
        // to 10 s, is closed with a gap.
        pattern.AddFragmentSegment(*work, static_cast<qint64>(f.hash_id()), f.GetStartSeconds(), f.GetEndSeconds(),
                                   previous_end, gaps, i == fragments.size() - 1);
    }
    const auto segments = pattern.segments();
    struct Expected {
        qint64 key;
        double start;
        double end;
        bool ready;
    };
    const Expected expected[] = {
        {0, 0.0, 0.4, true},     // before the first fragment
        {101, 0.4, 3.0, false},
        {102, 3.0, 5.0, false},  // overlapping: starts where the previous one ended
        {1, 5.0, 6.0, true},
        {103, 6.0, 8.0, false},
        {2, 8.0, 10.0, true},    // to the pattern's end, under the current gap number
    };
    ASSERT_EQ(segments.size(), static_cast<qsizetype>(std::size(expected)));
    for (const Expected& e : expected) {
        // Asserted before the lookups below, which would otherwise read a default segment for a
        // missing key.
        ASSERT_TRUE(segments.contains(e.key)) << e.key;
        EXPECT_NEAR(segments[e.key].start_seconds, e.start, 1e-6) << e.key;
        EXPECT_NEAR(segments[e.key].end_seconds, e.end, 1e-6) << e.key;
        EXPECT_EQ(segments[e.key].is_ready, e.ready) << e.key;
    }
    pattern.MarkSegmentReady(static_cast<qint64>(fragments[1]->hash_id()));
    EXPECT_TRUE(pattern.segments()[102].is_ready);
    pattern.MarkSegmentReady(999);   // not in the map: nothing happens
    // An unchanged size shows that marking an unknown key does not insert it.
    EXPECT_EQ(pattern.segments().size(), static_cast<qsizetype>(std::size(expected)));
}

// Tries the three reasons to leave a fragment out: it already waits, it already runs, or it has
// all its replies. The second round repeats the calls to show that the queue does not grow.
TEST(EnqueueStep, QueuesAnIncompleteFragmentOncePerTaskType) {
    WREnqueueStep enqueue;
    WRWaitingQueues waiting;
    WRRunningSets running;
    const auto waiting_one = MakeSungFragment(1);
    const auto running_one = MakeSungFragment(2);
    running[kWRSingingTask].insert(2, running_one);
    auto complete = MakeSungFragment(3);
    complete->set_base_metadata_reply(std::make_shared<ZW::Singing::MetadataReply>());
    complete->set_addition_metadata_reply(std::make_shared<ZW::Singing::MetadataReply>());
    complete->set_wave_reply(std::make_shared<ZW::Singing::WaveReply>());

    for (int round = 0; round < 2; ++round) {
        enqueue.EmitFragmentToTaskQueue(kWRSingingTask, &waiting, &running, waiting_one);
        // This is a new object with hash id 2, not the one in the running set, so the duplicate
        // has to be recognised by hash id and not by pointer.
        enqueue.EmitFragmentToTaskQueue(kWRSingingTask, &waiting, &running, MakeSungFragment(2));
        enqueue.EmitFragmentToTaskQueue(kWRSingingTask, &waiting, &running, complete);
    }
    EXPECT_EQ(Order(waiting[kWRSingingTask]), std::vector<quint64>{1});
    // Another task type keeps its own queue.
    enqueue.EmitFragmentToTaskQueue(kWRParameterTask, &waiting, &running, waiting_one);
    EXPECT_EQ(Order(waiting[kWRParameterTask]), std::vector<quint64>{1});
}

// The step compares the old map with the next one by pattern id. A pattern that is no longer a key
// loses its entry and its fragments' flags, while a surviving pattern keeps both.
TEST(CleaningStep, DropsPatternsThatAreGoneAndClearsOnlyTheirFlags) {
    WRFragmentMap fragments;
    const auto kept = MakeSungFragment(1, 3, 30, 100);
    const auto gone = MakeSungFragment(2, 3, 31, 200);
    const auto moved = MakeSungFragment(3, 3, 32, 300);
    for (const auto& f : {kept, gone, moved}) {
        f->set_has_base_metadata(true);
        f->set_has_audio(true);
        f->set_wave_reply(std::make_shared<ZW::Singing::WaveReply>());
        fragments[f->pattern_id()].append(f);
    }
    WRFragmentMap next;
    // An empty list is enough, because only the keys of the next map count here.
    next[kept->pattern_id()] = {};
    PatternID elsewhere = moved->pattern_id();
    elsewhere.set_engine_pattern_id(99);   // the same address under another engine pattern
    // The key differs from the old one in its engine pattern id alone. That must make the old
    // entry count as gone, since its audio belongs to the former engine pattern.
    next[elsewhere] = {};
    WRCleaningStep().CleaningPatternGroup(&fragments, next);
    EXPECT_EQ(fragments.keys().size(), 1);
    EXPECT_TRUE(fragments.contains(kept->pattern_id()));
    EXPECT_TRUE(kept->has_audio());
    for (const auto& f : {gone, moved}) {
        EXPECT_FALSE(f->has_base_metadata());
        EXPECT_FALSE(f->has_audio());
        EXPECT_TRUE(f->wave_reply());   // the reply itself stays
    }
}

// Runs the merge with audio really placed in an engine pattern, so a test can ask the engine
// afterwards which waves are still there. Delivered builds the state an old fragment is in after a
// finished round.
class MergeStepTest : public audio::test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Prepare(512);
        track = audio::sdk::addTrack(0);
        pattern = audio::sdk::addAISingerPattern(track, 0, 4, 0, 4);
    }
    // A delivered fragment: replies, ids and its audio in the engine.
    WRFragmentPtr Delivered(quint64 hash) {
        auto f = MakeSungFragment(hash, track, pattern);
        // The ids are computed from the content, so two fragments built alike count as twins even
        // though their hash ids differ.
        ComputeFragmentIds(*f, audio::sdk::getSampleRate());
        f->set_base_metadata_reply(std::make_shared<ZW::Singing::MetadataReply>());
        f->set_addition_metadata_reply(std::make_shared<ZW::Singing::MetadataReply>());
        auto wave = std::make_shared<ZW::Singing::WaveReply>();
        const auto bytes = audio::test::MakeWav(std::vector<float>(4410, 0.25f), rate, 1);
        wave->set_wavedata(std::string(bytes.begin(), bytes.end()));
        f->set_wave_reply(wave);
        f->set_has_base_metadata(true);
        f->set_has_addition_metadata(true);
        f->set_audio_id(SetFragmentAudio(f));
        // SetFragmentAudio returns -1 when the audio is refused, so the flag is true only if the
        // engine took the wave.
        f->set_has_audio(f->audio_id() >= 0);
        return f;
    }
    int track = -1;
    int64_t pattern = -1;
};

TEST_F(MergeStepTest, TwoOldTwinsOfOneNewFragmentLeaveOnlyTheWinnersAudioInTheEngine) {
    const auto first = Delivered(1);
    const auto second = Delivered(2);
    ASSERT_TRUE(first->has_audio());
    ASSERT_TRUE(second->has_audio());
    WRFragmentMap fragments;
    const PatternID key = first->pattern_id();
    fragments[key] = {first, second};
    // The new fragment has hash id 0 and the old ones 1 and 2, so a twin can be found only by
    // content.
    QList<WRFragmentPtr> next = {MakeSungFragment(0, track, pattern)};
    WRMergeStep().MergeFragment(key, &fragments, next, nullptr);

    const auto& twin = next.first();
    // Compares pointers: the twin takes over the very same reply object, not one with equal
    // content.
    EXPECT_EQ(twin->wave_reply(), second->wave_reply());   // the second copy wins
    EXPECT_TRUE(twin->has_audio());
    EXPECT_EQ(twin->audio_id(), second->audio_id());
    // The first copy's audio is no longer owned by any fragment, so it has left the engine.
    EXPECT_FALSE(audio::sdk::removeFragment(track, pattern, first->audio_id()));
    // Succeeds because the winner's audio was never removed; the new fragment now owns it under
    // the same id.
    EXPECT_TRUE(audio::sdk::removeFragment(track, pattern, second->audio_id()));
}

// Without a twin nothing can be handed on, so the step must clear the old fragment's flags and
// replies and take its audio out of the engine.
TEST_F(MergeStepTest, AnOldFragmentWithoutTwinLosesAllItsDataAndItsAudio) {
    const auto old = Delivered(1);
    WRFragmentMap fragments;
    fragments[old->pattern_id()] = {old};
    auto other = MakeSungFragment(0, track, pattern);
    // Changing the phones of one syllable is enough to change the content, so the old fragment no
    // longer matches.
    other->syllables()[1]->phone_ids() = {11, 21, 31};   // another pronunciation
    QList<WRFragmentPtr> next = {other};
    WRMergeStep().MergeFragment(old->pattern_id(), &fragments, next, nullptr);
    EXPECT_FALSE(other->base_metadata_reply());
    EXPECT_FALSE(old->has_base_metadata());
    EXPECT_FALSE(old->has_addition_metadata());
    EXPECT_FALSE(old->has_audio());
    EXPECT_FALSE(old->wave_reply());
    EXPECT_FALSE(audio::sdk::removeFragment(track, pattern, old->audio_id()));
}

}  // namespace
