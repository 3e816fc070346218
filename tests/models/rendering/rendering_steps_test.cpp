// The pipeline's closing steps on their own: interrupting, measuring, releasing and delivering.
#include <gtest/gtest.h>

#include <QDateTime>

#include <optional>
#include <thread>

#include "audio/support/engine_fixture.h"
#include "audio/support/wav_bytes.h"
#include "center/user_work_center.h"
#include "audio/ai/fragment.h"
#include "audio/sdk/audio_sdk.h"
#include "ai/engine/content_ids.h"
#include "models/rendering/steps/fragment_audio.h"
#include "models/rendering/steps/wr_cache_step.h"
#include "models/rendering/steps/wr_delivery_step.h"
#include "models/rendering/steps/wr_release_step.h"
#include "models/rendering/steps/wr_shutdown_step.h"
#include "models/rendering/steps/wr_statistics_step.h"
#include "models/rendering/rendering_error_codes.h"
#include "models/rendering/rendering_result_cache.h"
#include "models/rendering/wr_failure_record.h"
#include "models/rendering/wr_shared_state.h"
#include "rendering_test_support.h"

namespace {

using namespace zerlin;
using zerlin::test::MakeSungFragment;

// Two tracks (engine ids 1 and 2), two patterns on track 1 (engine ids 10 and 11), one on track 2
// (12); one fragment of each waiting and one of each running, singing and parameter types mixed.
struct QueuedWork {
    WRWaitingQueues waiting;
    WRRunningSets running;
    std::atomic<bool> interrupted{false};

    QueuedWork() {
        const std::pair<int, qint64> places[] = {{1, 10}, {1, 11}, {2, 12}};
        quint64 hash = 100;
        for (const auto& [track, pattern] : places) {
            waiting[kWRSingingTask].append(MakeSungFragment(++hash, track, pattern));
            auto running_fragment = MakeSungFragment(++hash, track, pattern);
            running[kWRParameterTask].insert(running_fragment->hash_id(), running_fragment);
        }
    }
    int Count() const {
        int n = 0;
        for (const auto& queue : waiting) n += static_cast<int>(queue.size());
        for (const auto& set : running) n += static_cast<int>(set.size());
        return n;
    }
};

TEST(ShutdownStep, InterruptsEverythingOrOnlyTheTargetedTrackOrPattern) {
    struct Case {
        const char* name;
        WRParams params;
        int left;              // fragments left waiting or running
        bool interrupt_flag;
    };
    const Case cases[] = {
        {"no target", {}, 0, true},
        {"track 1", {{WorkRenderingRequestEvent::kTargetTrackId, 1}}, 2, false},
        {"pattern 11", {{WorkRenderingRequestEvent::kTargetPatternId, 11}}, 4, false},
        {"track wins over pattern", {{WorkRenderingRequestEvent::kTargetTrackId, 2},
                                     {WorkRenderingRequestEvent::kTargetPatternId, 10}}, 4, false},
    };
    for (const Case& c : cases) {
        QueuedWork work;
        WRShutdownStep().Shutdown(c.params, &work.waiting, &work.running, &work.interrupted);
        EXPECT_EQ(work.Count(), c.left) << c.name;
        EXPECT_EQ(work.interrupted.load(), c.interrupt_flag) << c.name;
        // The maps keep their task types: a later delivery still finds its (empty) set.
        EXPECT_TRUE(work.waiting.contains(kWRSingingTask)) << c.name;
        EXPECT_TRUE(work.running.contains(kWRParameterTask)) << c.name;
    }
}

class StatisticsTest : public ::testing::Test {
protected:
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    struct Sent { int result; QString reason; int64_t ms; };
    std::vector<Sent> sent;
    WRStatisticsStep statistics{[this] { return now; },
                                  [this](int32_t r, const QString& why, int64_t ms) { sent.push_back({r, why, ms}); }};
    void Advance(int ms) { now = now.addMSecs(ms); }
};

TEST_F(StatisticsTest, ASecondStartDoesNotRestartTheMeasurement) {
    statistics.Start();
    Advance(2000);
    statistics.Start();   // a second singing request 2 s later
    Advance(3000);
    statistics.Report(1, QString(), false);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].result, 1);
    EXPECT_EQ(sent[0].ms, 5000);
    // The measurement is over: a report without a new start sends nothing.
    statistics.Report(1, QString(), false);
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(StatisticsTest, DiscardedAndEmptyMeasurementsSendNothing) {
    statistics.Start();
    Advance(1500);
    statistics.Report(0, QStringLiteral("切换合成Url，打断合成"), true);
    statistics.Start();
    statistics.Report(0, QStringLiteral("no time passed"), false);
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(statistics.running());

    statistics.Start();
    Advance(700);
    statistics.Report(0, QStringLiteral("失败"), false);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].result, 0);
    EXPECT_EQ(sent[0].reason, QStringLiteral("失败"));
    EXPECT_EQ(sent[0].ms, 700);
}

// Start on the provider thread against reports on pool threads: the step's own lock keeps the
// start time and the elapsed time consistent (run under ThreadSanitizer).
TEST(StatisticsStep, StartAndReportFromSeveralThreads) {
    std::atomic<int64_t> total{0};
    WRStatisticsStep statistics({}, [&](int32_t, const QString&, int64_t ms) { total += ms; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                if ((i + t) % 2 == 0) {
                    statistics.Start();
                } else {
                    statistics.Report(1, QString(), false);
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    statistics.Report(1, QString(), false);
    EXPECT_FALSE(statistics.running());
    EXPECT_GE(total.load(), 0);
}

class ReleaseTest : public audio::test::EngineTest {};

TEST_F(ReleaseTest, EmptiesEverythingAndRemovesAllRenderedAudio) {
    Prepare(512);
    const int track = audio::sdk::addTrack(0);
    const int64_t pattern = audio::sdk::addAISingerPattern(track, 0, 1, 0, 1);
    const auto wav = audio::test::MakeWav(std::vector<float>(static_cast<size_t>(rate), 0.25f), rate, 1);
    ASSERT_GT(audio::sdk::addFragment(track, pattern,
                                      std::make_shared<audio::Fragment>(wav.data(), wav.size(), 0.0, 1.0, 0, 0, 0, 0,
                                                                        rate)),
              0);
    context->seek(0.5);
    context->startBeat();
    ASSERT_GT(Render(512).getMagnitude(0, 512), 0.0f);

    QueuedWork work;
    WRFragmentMap fragments;
    fragments[PatternID(1)].append(MakeSungFragment(1));
    RenderingResultCache cache;
    cache.Put(QStringLiteral("1param_wave"), std::make_shared<ZW::Singing::WaveReply>());
    WRReleaseStep().Release(&fragments, &work.waiting, &work.running, &cache);

    EXPECT_EQ(work.Count(), 0);
    EXPECT_TRUE(fragments.isEmpty());
    EXPECT_EQ(cache.Size(), 0);
    EXPECT_FALSE(work.interrupted.load());   // the release step leaves the flag to the shutdown step
    EXPECT_EQ(Render(512).getMagnitude(0, 512), 0.0f);
    EXPECT_EQ(UserWorkCenter::GetInstance()->record_counter(), 0);
}

// Delivery on its own, with the engine offline and replies made by hand.
class DeliveryTest : public audio::test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Prepare(512);
        track = audio::sdk::addTrack(0);
        pattern = audio::sdk::addAISingerPattern(track, 0, 4, 0, 4);
    }

    // A fragment whose calls have all succeeded: half a second of 0.25 at the engine's rate.
    WRFragmentPtr Answered(quint64 hash, int engine_track) {
        auto f = MakeSungFragment(hash, engine_track, pattern);
        f->set_base_metadata_reply(std::make_shared<ZW::Singing::MetadataReply>());
        f->set_addition_metadata_reply(std::make_shared<ZW::Singing::MetadataReply>());
        auto wave = std::make_shared<ZW::Singing::WaveReply>();
        const auto bytes = audio::test::MakeWav(std::vector<float>(static_cast<size_t>(rate / 2), 0.25f), rate, 1);
        wave->set_wavedata(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        f->set_wave_reply(wave);
        return f;
    }

    void Deliver(int type, const WRFragmentPtr& f,
                 std::optional<std::shared_ptr<audio::Fragment>> decoded = std::nullopt) {
        WRWaitingQueue& waiting = state.waiting[type];
        WRRunningSet& running = state.running[type];
        delivery.Delivery(type, &state.fragments, &waiting, &running, &state.cache, f, &failure, nullptr,
                          std::move(decoded));
    }

    float PlayedMagnitude() {
        context->seek(0.0);
        context->startBeat();
        float magnitude = 0.0f;
        for (int i = 0; i < 8; ++i) {
            magnitude = std::max(magnitude, Render(512).getMagnitude(0, 512));
        }
        context->stopBeat();
        return magnitude;
    }

    int track = -1;
    int64_t pattern = -1;
    WRSharedState state;
    WRDeliveryStep delivery;
    WRFailureRecord failure;
};

TEST_F(DeliveryTest, ParameterDeliveryCachesTwoRepliesAndAddsNoAudio) {
    const auto f = Answered(7, track);
    state.fragments[f->pattern_id()].append(f);
    state.running[kWRParameterTask].insert(7, f);
    Deliver(kWRParameterTask, f);
    EXPECT_TRUE(state.running[kWRParameterTask].isEmpty());
    EXPECT_TRUE(f->has_base_metadata());
    EXPECT_TRUE(f->has_addition_metadata());
    EXPECT_FALSE(f->has_audio());
    EXPECT_EQ(state.cache.Size(), 2);
    EXPECT_TRUE(state.cache.Get(QStringLiteral("7param_meta_data")));
    EXPECT_TRUE(state.cache.Get(QStringLiteral("7param_addition_meta")));
    EXPECT_FALSE(state.cache.Get(QStringLiteral("7param_wave")));
    EXPECT_EQ(PlayedMagnitude(), 0.0f);
}

TEST_F(DeliveryTest, NothingIsAppliedForAFragmentNoLongerRunningOrNoLongerListed) {
    // Interrupted: still listed, gone from the running set.
    const auto interrupted = Answered(8, track);
    state.fragments[interrupted->pattern_id()].append(interrupted);
    Deliver(kWRSingingTask, interrupted);
    // Pattern deleted: running, not listed; its running entry goes.
    const auto orphan = Answered(9, track);
    state.running[kWRSingingTask].insert(9, orphan);
    Deliver(kWRSingingTask, orphan);

    for (const auto& f : {interrupted, orphan}) {
        EXPECT_FALSE(f->has_base_metadata());
        EXPECT_FALSE(f->has_audio());
    }
    EXPECT_TRUE(state.running[kWRSingingTask].isEmpty());
    EXPECT_EQ(state.cache.Size(), 0);
    EXPECT_EQ(failure.error_code, 0);
    EXPECT_EQ(PlayedMagnitude(), 0.0f);
}

// A task still holding an old fragment object delivers for the new, identical object listed under
// the pattern. The listed object must come out delivered too: otherwise the next request's cache
// step finds it complete without audio and hands the same audio to the engine a second time.
TEST_F(DeliveryTest, DeliveryByHashIdMarksTheListedObjectDelivered) {
    const auto old_object = Answered(11, track);
    const auto listed = MakeSungFragment(11, track, pattern);
    state.fragments[listed->pattern_id()].append(listed);
    state.running[kWRSingingTask].insert(11, old_object);
    Deliver(kWRSingingTask, old_object);
    ASSERT_EQ(failure.error_code, 0);
    ASSERT_TRUE(old_object->has_audio());

    EXPECT_TRUE(listed->has_base_metadata());
    EXPECT_TRUE(listed->has_addition_metadata());
    EXPECT_TRUE(listed->has_audio());
    EXPECT_EQ(listed->audio_id(), old_object->audio_id());
    EXPECT_EQ(listed->wave_reply(), old_object->wave_reply());

    // What the next request's cache step does with a listed fragment: audio only when it has none.
    if (listed->base_metadata_reply() && listed->addition_metadata_reply() && listed->wave_reply() &&
        !listed->has_audio()) {
        listed->set_audio_id(SetFragmentAudio(listed));
    }
    // The fragment is in the engine exactly once: removing the one id leaves silence.
    EXPECT_GT(PlayedMagnitude(), 0.2f);
    ASSERT_TRUE(audio::sdk::removeFragment(track, pattern, old_object->audio_id()));
    EXPECT_EQ(PlayedMagnitude(), 0.0f);
}

TEST_F(DeliveryTest, AudioTheEngineRefusesIsReportedAndNotCached) {
    struct Case {
        const char* name;
        int engine_track;
        bool empty_wave;
    };
    const Case cases[] = {
        {"unknown engine track", 999, false},
        {"wave decodes to nothing", -2, true},
    };
    quint64 hash = 20;
    for (const Case& c : cases) {
        const auto f = Answered(++hash, c.engine_track == -2 ? track : c.engine_track);
        if (c.empty_wave) {
            f->wave_reply()->set_wavedata("not audio");
        }
        state.fragments[f->pattern_id()].append(f);
        state.running[kWRSingingTask].insert(hash, f);
        failure = {};
        Deliver(kWRSingingTask, f);
        EXPECT_EQ(failure.error_code, kRenderErrorAudioRejected) << c.name;
        EXPECT_FALSE(f->has_audio()) << c.name;
        EXPECT_EQ(f->audio_id(), -1) << c.name;
        EXPECT_TRUE(f->has_base_metadata()) << c.name;
        EXPECT_FALSE(state.cache.Get(QString::number(hash) + QStringLiteral("param_wave"))) << c.name;
        EXPECT_TRUE(state.cache.Get(QString::number(hash) + QStringLiteral("param_meta_data"))) << c.name;
    }
    EXPECT_EQ(PlayedMagnitude(), 0.0f);
}

// A task decodes before it takes the model lock and the provider mutex. The audio it brings is
// the audio the engine gets; when it brings none, the fragment is rejected, not decoded again
// under the locks.
TEST_F(DeliveryTest, AudioDecodedBeforeTheLocksIsTheAudioHandedOver) {
    const auto f = Answered(31, track);
    const auto g = Answered(32, track);
    for (const auto& listed : {f, g}) {
        state.fragments[listed->pattern_id()].append(listed);
        state.running[kWRSingingTask].insert(listed->hash_id(), listed);
    }
    const std::shared_ptr<audio::Fragment> decoded = DecodeFragmentAudio(*f);
    ASSERT_TRUE(decoded);
    Deliver(kWRSingingTask, f, decoded);
    EXPECT_EQ(failure.error_code, 0);
    EXPECT_TRUE(f->has_audio());
    EXPECT_EQ(f->audio_id(), decoded->id());
    EXPECT_TRUE(state.cache.Get(QStringLiteral("31param_wave")));
    EXPECT_GT(PlayedMagnitude(), 0.2f);

    Deliver(kWRSingingTask, g, std::shared_ptr<audio::Fragment>());
    EXPECT_EQ(failure.error_code, kRenderErrorAudioRejected);
    EXPECT_FALSE(g->has_audio());
    EXPECT_FALSE(state.cache.Get(QStringLiteral("32param_wave")));
}

}  // namespace

namespace {

// A fragment the cache holds whole is decoded before the handler takes its locks; the cache step
// under the locks then only hands that audio over, unless a merge gave the fragment other answers.
TEST_F(DeliveryTest, CachedFragmentsAreDecodedAheadAndHandedOverOnlyWhileTheyMatch) {
    WRCacheStep cached;
    std::mutex cache_mutex;
    const auto cache_whole = [&](const WRFragmentPtr& f, bool with_wave) {
        const WRFragmentPtr answered = Answered(f->hash_id(), track);
        AssignFragmentCacheAndHashIds(*f, rate);
        state.cache.Put(RenderingCacheKey(f->cache_id(), CacheSlot::kMetaData), answered->base_metadata_reply());
        state.cache.Put(RenderingCacheKey(f->cache_id(), CacheSlot::kAdditionMeta), answered->addition_metadata_reply());
        if (with_wave) {
            state.cache.Put(RenderingCacheKey(f->cache_id(), CacheSlot::kWave), answered->wave_reply());
        }
        return answered->wave_reply();
    };

    // Whole in the cache: the early audio is the audio the engine gets.
    const auto f = MakeSungFragment(41, track, pattern);
    cache_whole(f, true);
    CachedAudio early = cached.DecodeCachedAudio(state.cache, cache_mutex, *f, rate);
    ASSERT_TRUE(early.audio);
    const int64_t early_id = early.audio->id();
    int failure_code = 0;
    cached.FetchCache(state.cache, f, f->cache_id(), failure_code, nullptr, std::move(early));
    EXPECT_EQ(failure_code, 0);
    EXPECT_TRUE(f->has_audio());
    EXPECT_EQ(f->audio_id(), early_id);
    EXPECT_GT(PlayedMagnitude(), 0.2f);
    ASSERT_TRUE(audio::sdk::removeFragment(track, pattern, f->audio_id()));

    // A merge handed the fragment another wave after the early decode: decoded again from that one.
    const auto g = MakeSungFragment(42, track, pattern);
    cache_whole(g, true);
    early = cached.DecodeCachedAudio(state.cache, cache_mutex, *g, rate);
    ASSERT_TRUE(early.audio);
    const int64_t stale_id = early.audio->id();
    g->set_wave_reply(Answered(43, track)->wave_reply());
    cached.FetchCache(state.cache, g, g->cache_id(), failure_code, nullptr, std::move(early));
    EXPECT_EQ(failure_code, 0);
    EXPECT_TRUE(g->has_audio());
    EXPECT_NE(g->audio_id(), stale_id);
    EXPECT_GT(PlayedMagnitude(), 0.2f);
    ASSERT_TRUE(audio::sdk::removeFragment(track, pattern, g->audio_id()));
    EXPECT_EQ(PlayedMagnitude(), 0.0f);

    // The cache lacks the wave: nothing is decoded and the fragment waits for the service. (The
    // three fragments have the same content, hence the same cache id: the earlier wave goes first.)
    state.cache.Clear();
    const auto h = MakeSungFragment(44, track, pattern);
    cache_whole(h, false);
    early = cached.DecodeCachedAudio(state.cache, cache_mutex, *h, rate);
    EXPECT_FALSE(early.audio);
    EXPECT_TRUE(h->base_metadata_reply());
    cached.FetchCache(state.cache, h, h->cache_id(), failure_code, nullptr, std::move(early));
    EXPECT_FALSE(h->has_audio());
    EXPECT_FALSE(IsFragmentComplete(*h));
}

}  // namespace
