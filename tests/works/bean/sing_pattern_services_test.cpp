/*
 * Exercises a SingPattern on a small work: the map of its rendered segments, the model ids it gets
 * from the singer catalogue, and the sampling of its pitch, energy and volume curves. Fragments
 * enter the map in time order, with a cursor and a gap counter that the caller carries from one
 * call to the next. The curves are lists indexed by tick from the pattern's start, written in
 * place through references and then read back at a fixed time step. One tick is 1/960 s here, and
 * the expected times and sample counts follow from that.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "works/bean/log_capture.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/singer_list.h"
#include "works/bean/work.h"

namespace zerlin {
namespace {

// A work at 120 BPM throughout (960 ticks per second) and one pattern on it.
class SingPatternServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        work_ = std::make_shared<Work>();
        work_->AddTempo(0, 120.0f);
        work_->AddBeat(0, 4, 4);
    }
    std::shared_ptr<SingPattern> MakePattern(int real_pos, int real_dur) {
        return std::make_shared<SingPattern>(real_pos, real_dur);
    }

    std::shared_ptr<Work> work_;
};

TEST_F(SingPatternServicesTest, OverlappingFragmentsFillTheMapWithoutOverlap) {
    const auto pattern = MakePattern(0, 2880);  // 3.0 s
    const qint64 first = 0x7f0000001000;
    const qint64 second = 0x7f0000002000;
    double cursor = 0.0;
    int gaps = 0;
    // The first call finds 0.5 s free ahead of its fragment and files that as gap 0. The second
    // fragment starts at 1.0 s, behind the cursor at 1.2 s, so its start moves up to 1.2 s. The
    // final true marks the last fragment, which makes the same call fill 2.0 s to 3.0 s as gap 1.
    pattern->AddFragmentSegment(*work_, first, 0.5, 1.2, cursor, gaps, false);
    pattern->AddFragmentSegment(*work_, second, 1.0, 2.0, cursor, gaps, true);

    const QMap<qint64, PatternSegment> map = pattern->segments();
    struct Expected {
        qint64 key;
        double start;
        double end;
        bool ready;
    };
    // Gaps take the running counter as their key and are ready at once, while a fragment keeps
    // waiting for MarkSegmentReady. Fragment keys must therefore stay clear of such small numbers.
    const Expected expected[] = {
        {0, 0.0, 0.5, true}, {first, 0.5, 1.2, false}, {second, 1.2, 2.0, false}, {1, 2.0, 3.0, true}};
    ASSERT_EQ(map.size(), 4);
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.key);
        ASSERT_TRUE(map.contains(e.key));
        EXPECT_DOUBLE_EQ(map[e.key].start_seconds, e.start);
        EXPECT_DOUBLE_EQ(map[e.key].end_seconds, e.end);
        EXPECT_EQ(map[e.key].is_ready, e.ready);
    }
    // The closing gap leaves the cursor at the end of the last fragment.
    EXPECT_DOUBLE_EQ(cursor, 2.0);
}

TEST_F(SingPatternServicesTest, FragmentAtTheStartAndToTheEndLeavesNoGap) {
    const auto pattern = MakePattern(960, 1920);  // 2.0 s, starting at 1 s
    double cursor = 0.0;
    int gaps = 0;
    // Segment times count from the pattern's start, not the work's: 0.0 to 2.0 s covers all 1920
    // ticks although the pattern begins at 1 s. Nothing is left on either side, so the
    // last-fragment flag adds no gap.
    pattern->AddFragmentSegment(*work_, 4096, 0.0, 2.0, cursor, gaps, true);
    const QMap<qint64, PatternSegment> map = pattern->segments();
    ASSERT_EQ(map.size(), 1);
    EXPECT_FALSE(map[4096].is_ready);
    EXPECT_EQ(gaps, 0);
}

TEST_F(SingPatternServicesTest, MarkSegmentReadyIgnoresUnknownKeys) {
    const auto pattern = MakePattern(0, 1920);
    pattern->SetSegment(4096, 0.0, 1.0, false);
    // A second write under the same key replaces the entry: the size stays 1 and the end becomes
    // 1.5 s.
    pattern->SetSegment(4096, 0.0, 1.5, false);
    pattern->MarkSegmentReady(8192);
    EXPECT_EQ(pattern->segments().size(), 1);
    EXPECT_FALSE(pattern->segments()[4096].is_ready);
    EXPECT_DOUBLE_EQ(pattern->segments()[4096].end_seconds, 1.5);
    pattern->MarkSegmentReady(4096);
    EXPECT_TRUE(pattern->segments()[4096].is_ready);
    pattern->ClearSegments();
    EXPECT_TRUE(pattern->segments().isEmpty());
}

// The rendering thread refills the map while the GUI thread reads and marks it.
TEST_F(SingPatternServicesTest, SegmentMapSurvivesRefillsDuringReads) {
    const auto pattern = MakePattern(0, 2880);
    std::atomic<bool> done{false};
    std::thread renderer([&] {
        for (int round = 0; round < 300; ++round) {
            pattern->ClearSegments();
            double cursor = 0.0;
            int gaps = 0;
            for (int f = 0; f < 20; ++f) {
                // Each fragment after the first starts 0.05 s before the previous one ends, so its
                // start is clipped to the cursor. The last ends at 2.05 s, short of the pattern's
                // 3.0 s, which leaves one closing gap.
                pattern->AddFragmentSegment(*work_, 4096 + f, 0.1 * f, 0.1 * f + 0.15, cursor, gaps, f == 19);
            }
        }
        done = true;
    });
    while (!done) {
        for (const PatternSegment& segment : pattern->segments()) {
            ASSERT_LE(segment.start_seconds, segment.end_seconds);
        }
        // The key may be absent at this moment, between a clear and its refill; the call then has
        // no effect.
        pattern->MarkSegmentReady(4096 + 7);
    }
    renderer.join();
    EXPECT_EQ(pattern->segments().size(), 21);  // 20 fragments and the closing gap
}

TEST_F(SingPatternServicesTest, ModelIdsComeFromTheSingerCatalogue) {
    auto singer = std::make_shared<AISinger>();
    singer->set_id(QStringLiteral("sing-pattern-services-singer"));
    singer->set_font(QStringLiteral("歌手_font"));
    singer->set_energy_font(QStringLiteral("energy_model"));
    auto method = std::make_shared<SingingMethod>();
    method->set_id(QStringLiteral("bel_canto"));
    singer->AddSingingMethod(method);
    // The instance is shared by the whole process and the singer stays in it after this test, so
    // its id must differ from those other tests use.
    SingerList::GetInstance()->Append(singer);

    const auto pattern = MakePattern(0, 1920);
    pattern->set_singer_id(singer->id());
    EXPECT_EQ(pattern->GetPhoneAlignFontId(), "歌手_font");
    // No pitch model is set, so the id of the singer's first singing method answers; the alignment
    // and wave ids fall back to the font.
    EXPECT_EQ(pattern->GetPitchFontId(), "bel_canto");
    EXPECT_EQ(pattern->GetEnergyFontId(), "energy_model");
    EXPECT_EQ(pattern->GetWaveFontId(), "歌手_font");
    EXPECT_EQ(pattern->GetSpareFontId(), "");
    EXPECT_EQ(pattern->GetPowerModelId(), "");

    pattern->set_singer_id(QStringLiteral("unknown-singer"));
    EXPECT_EQ(pattern->GetWaveFontId(), "unknown-singer");
    EXPECT_EQ(pattern->GetSpareFontId(), "");
}

TEST_F(SingPatternServicesTest, ResampleCurvesCountsFramesAndMapsValues) {
    const auto pattern = MakePattern(480, 960);  // 0.5 s .. 1.5 s
    QList<float>& pitch = pattern->GetCurve(0);
    QList<float>& energy = pattern->GetCurve(1);
    QList<float>& volume = pattern->GetCurve(2);
    pitch[0] = 57.5f;      // 220 Hz
    pitch[96] = 0.0f;      // 0.1 s
    energy[0] = 1.5f;
    energy[96] = 0.5f;
    volume[0] = 1.25f;
    pitch[960] = 69.5f;    // the last tick: 440 Hz

    // Both ends are sampled, so there are 1.0 / 0.005 + 1 = 201 frames. Frame 20 lies at 0.1 s,
    // tick 96, and frame 200 at tick 960, so a curve needs one entry more than the pattern has
    // ticks.
    const auto sampled = pattern->ResampleCurves(work_, 0.0, 1.0, 0.005);
    ASSERT_NE(sampled, nullptr);
    for (int id = 0; id < 3; ++id) {
        EXPECT_EQ(sampled->GetCurve(id).size(), 201);
    }
    // Twelve steps of pitch double the frequency: 69.5 gives 440 Hz, so 57.5 gives 220 Hz.
    EXPECT_FLOAT_EQ(sampled->GetCurve(0)[0], 220.0f);
    EXPECT_FLOAT_EQ(sampled->GetCurve(0)[20], -1.0f);   // a pitch of 0
    EXPECT_FLOAT_EQ(sampled->GetCurve(0)[1], -1.0f);    // unset (-1)
    EXPECT_FLOAT_EQ(sampled->GetCurve(0)[200], 440.0f);
    EXPECT_FLOAT_EQ(sampled->GetCurve(1)[0], -1.0f);    // out of 0..1
    EXPECT_FLOAT_EQ(sampled->GetCurve(1)[20], 0.5f);
    EXPECT_FLOAT_EQ(sampled->GetCurve(2)[0], 1.25f);
    EXPECT_FLOAT_EQ(sampled->GetCurve(2)[1], -1.0f);    // volume passes through unchanged

    // Times past the pattern read its last tick; times before it its first.
    const auto outside = pattern->SampleCurves(work_, -1.0, 2.0, 0.5);
    ASSERT_NE(outside, nullptr);
    ASSERT_EQ(outside->GetCurve(0).size(), 7);
    EXPECT_FLOAT_EQ(outside->GetCurve(0)[0], 220.0f);
    EXPECT_FLOAT_EQ(outside->GetCurve(0)[6], 440.0f);
}

TEST_F(SingPatternServicesTest, ResampleCurvesRefusesBadTimes) {
    const auto pattern = MakePattern(0, 960);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN compares false with everything, so a plain "end <= start" test would let it through. The
    // last row would need about 1e306 frames, far beyond what an int can count.
    const double bad[][3] = {{1.0, 1.0, 0.005}, {2.0, 1.0, 0.005}, {0.0, 1.0, 0.0}, {0.0, 1.0, -0.1},
                             {nan, 1.0, 0.005}, {0.0, 1.0, nan},   {0.0, 1e6, 1e-300}};
    for (const auto& b : bad) {
        // A new capture for each row keeps an earlier row's message from satisfying the check.
        test::LogCapture log;
        EXPECT_EQ(pattern->ResampleCurves(work_, b[0], b[1], b[2]), nullptr) << b[0] << " " << b[1] << " " << b[2];
        EXPECT_TRUE(log.Contains(google::GLOG_ERROR, "Interpolation time error"));
    }
    EXPECT_EQ(pattern->ResampleCurves(nullptr, 0.0, 1.0, 0.005), nullptr);
}

TEST_F(SingPatternServicesTest, VolumeRunReadsTheCurveEvery10Ms) {
    const auto pattern = MakePattern(0, 960);
    QList<float>& volume = pattern->GetCurve(2);
    for (int tick = 100; tick <= 199; ++tick) {
        volume[tick] = static_cast<float>(tick);
    }
    test::LogCapture log;
    const auto fragment = pattern->MakeAudioFragment(work_, 2);
    ASSERT_NE(fragment, nullptr);
    ASSERT_EQ(fragment->curves.size(), 1u);
    ASSERT_EQ(fragment->offsets.size(), 1u);
    // The offset counts 10 ms steps from the pattern's start: 0.104167 s gives 10.
    EXPECT_EQ(fragment->offsets[0], 10);
    EXPECT_TRUE(log.Contains(google::GLOG_INFO, "start time 0.104167, end time 0.207292"));
    // A step of 10 ms is 9.6 ticks and the nearest tick is read: 100, 109.6 as 110, 119.2 as 119,
    // and so on to 196; the next, 205.6, lies past the run. Each value equals its tick, so the
    // list shows which ticks were read.
    const std::vector<float> expected = {100, 110, 119, 129, 138, 148, 158, 167, 177, 186, 196};
    EXPECT_EQ(fragment->curves[0], expected);
    EXPECT_EQ(pattern->GetVolumeCurveRuns(work_, 2)->curves, fragment->curves);
}

TEST_F(SingPatternServicesTest, VolumeRunsSkipSingleTicksAndOtherCurves) {
    const auto pattern = MakePattern(960, 960);
    QList<float>& volume = pattern->GetCurve(2);
    volume[10] = 1.0f;  // a single tick: no run
    for (int tick = 500; tick <= 959; ++tick) {
        volume[tick] = 0.5f;  // open to the pattern's last tick
    }
    const auto fragment = pattern->MakeAudioFragment(work_, 2);
    ASSERT_EQ(fragment->offsets.size(), 1u);
    EXPECT_EQ(fragment->offsets[0], 52);  // 500 ticks = 0.5208 s from the pattern's start
    // 0.5208 s .. 0.9990 s every 10 ms
    EXPECT_EQ(fragment->curves[0].size(), 48u);

    // The other curve ids still return a fragment, though an empty one; only curve 2 was written
    // here.
    EXPECT_TRUE(pattern->MakeAudioFragment(work_, 0)->curves.empty());
    EXPECT_TRUE(pattern->MakeAudioFragment(work_, 1)->offsets.empty());
}

}  // namespace
}  // namespace zerlin
