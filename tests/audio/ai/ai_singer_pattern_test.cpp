#include "audio/ai/ai_singer_pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/support/fragments.h"
#include "audio/support/log_capture.h"
#include "audio/support/realtime_guard.h"

namespace {

using audio::AISingerPattern;
using audio::test::Constant;
using audio::test::MakeFragment;

constexpr int kPatternRate = 48000;

std::vector<float> Ramp(size_t n) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = 0.001f * static_cast<float>(i % 700) - 0.3f;
    }
    return v;
}

TEST(AISingerPatternTest, BlockInsideOneFragmentGivesItsSamplesOnBothChannels) {
    AISingerPattern pattern(0.0, 1.0, 0.0, 1.0, kPatternRate);
    const auto values = Ramp(2000);
    pattern.addFragment(MakeFragment(values, kPatternRate, 0.01));  // sample 480
    const auto& out = pattern.process(480 + 100, 256);
    for (int i = 0; i < 256; ++i) {
        ASSERT_FLOAT_EQ(out.getSample(0, i), values[static_cast<size_t>(100 + i)]) << i;
        ASSERT_FLOAT_EQ(out.getSample(1, i), out.getSample(0, i)) << i;
    }
}

TEST(AISingerPatternTest, OnlyThePartInsideThePlayRangeSoundsAndItsEdgesFade) {
    // Real range 0..1 s, play range 0.1..0.2 s (4800..9600), one fragment over all of it.
    AISingerPattern pattern(0.0, 1.0, 0.1, 0.2, kPatternRate);
    pattern.addFragment(MakeFragment(Constant(kPatternRate, 0.5f), kPatternRate, 0.0));
    const int fade = kPatternRate * AISingerPattern::kCutFadeMs / 1000;
    const auto& head = pattern.process(4800 - 128, 1024);
    for (int i = 0; i < 128; ++i) {
        ASSERT_EQ(head.getSample(0, i), 0.0f) << i;
    }
    // Rising from silence at the play start, without a step, to the fragment's level.
    EXPECT_EQ(head.getSample(0, 128), 0.0f);
    for (int i = 129; i < 128 + fade; ++i) {
        ASSERT_GT(head.getSample(0, i), head.getSample(0, i - 1)) << i;
    }
    for (int i = 128 + fade; i < 1024; ++i) {
        ASSERT_FLOAT_EQ(head.getSample(0, i), 0.5f) << i;
    }
    const auto& tail = pattern.process(9600 - 1024, 2048);
    for (int i = 0; i < 1024 - fade; ++i) {
        ASSERT_FLOAT_EQ(tail.getSample(0, i), 0.5f) << i;
    }
    for (int i = 1024 - fade + 1; i < 1024; ++i) {
        ASSERT_LT(tail.getSample(0, i), tail.getSample(0, i - 1)) << i;
    }
    EXPECT_EQ(tail.getSample(0, 1023), 0.0f);
    for (int i = 1024; i < 2048; ++i) {
        ASSERT_EQ(tail.getSample(0, i), 0.0f) << i;
    }
}

/// The largest change from one sample to the next in [from, to).
float LargestStep(const juce::AudioBuffer<float>& block, int from, int to) {
    float largest = 0.0f;
    for (int i = std::max(from, 1); i < to; ++i) {
        largest = std::max(largest, std::fabs(block.getSample(0, i) - block.getSample(0, i - 1)));
    }
    return largest;
}

// A note sung from beat 1 clicked: its fragment opens before 0 s, and the song's start cut it in
// mid-wave (0 to 0.4 in one sample). The same at a play range's ends, cutting a fragment that
// goes on past them. Each cut now steps no more than the voice itself does.
TEST(AISingerPatternTest, NoCutStepsMoreThanTheVoice) {
    struct Case {
        const char* name;
        double playStart;   // seconds
        double playEnd;
        int64_t cut;        // the engine sample the block is measured around
        bool fadesIn;
    };
    const int rate = 44100;
    for (const Case& c : {Case{"song start", 0.0, 1.0, 0, true}, Case{"play start", 0.3, 1.0, 13230, true},
                          Case{"play end", 0.0, 0.6, 26460, false}}) {
        SCOPED_TRACE(c.name);
        // A 220 Hz vowel at 0.4 with a fifth harmonic, starting 0.1 s before the pattern.
        std::vector<float> voice(static_cast<size_t>(rate));
        for (size_t i = 0; i < voice.size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            voice[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 220 * t + 1.0) + 0.1 * std::sin(2 * M_PI * 1100 * t));
        }
        AISingerPattern pattern(0.0, 1.0, c.playStart, c.playEnd, rate);
        pattern.addFragment(MakeFragment(voice, rate, -0.1));
        const int measured = rate * 5 / 1000;
        const int64_t from = c.fadesIn ? c.cut : c.cut - measured;
        const auto& around = pattern.process(static_cast<int>(from), measured);
        // The step in from silence counts at a start; at an end, the one out to silence.
        const float edge = std::fabs(around.getSample(0, c.fadesIn ? 0 : measured - 1));
        const float cutStep = std::max(LargestStep(around, 0, measured), edge);
        EXPECT_GT(around.getMagnitude(0, 0, measured), 0.05f) << "the voice is there, faded, not dropped";
        // process() hands back the same block each time: read the voice's own steps after.
        const auto& middle = pattern.process(static_cast<int>(0.45 * rate), 2048);
        const float voiceStep = LargestStep(middle, 0, 2048);
        ASSERT_GT(voiceStep, 0.0f);
        EXPECT_LE(cutStep, voiceStep);
    }
}

TEST(AISingerPatternTest, CrossFadeRisesByFourthRootAndFallsByFourthPower) {
    AISingerPattern pattern(0.0, 1.0, 0.0, 1.0, kPatternRate);
    // Times that are exact in binary: 1/64 s = 750 samples, 1/32 s = 1500 samples.
    // A: samples 0..1499 fading out over [750, 1500]; B: 750..2249 fading in over [750, 1500].
    const double w0 = 1.0 / 64.0;
    const double w1 = 1.0 / 32.0;
    pattern.addFragment(MakeFragment(Constant(1500, 1.0f), kPatternRate, 0.0, {}, {w0, w1}));
    pattern.addFragment(MakeFragment(Constant(1500, 1.0f), kPatternRate, w0, {w0, w1}, {}));
    const auto& out = pattern.process(750, 1024);
    EXPECT_FLOAT_EQ(out.getSample(0, 0), 1.0f);  // A at full weight, B not yet in
    EXPECT_NEAR(out.getSample(0, 375), std::pow(0.5, 4) + std::pow(0.5, 0.25), 1e-5);
    EXPECT_FLOAT_EQ(out.getSample(0, 750), 1.0f);  // A has ended, B at full weight
}

TEST(AISingerPatternTest, AThirdFragmentOverOneBlockSilencesIt) {
    AISingerPattern pattern(0.0, 1.0, 0.0, 1.0, kPatternRate);
    for (int k = 0; k < 3; ++k) {
        pattern.addFragment(MakeFragment(Constant(1000, 0.5f), kPatternRate, 100.0 * k / kPatternRate));
    }
    const auto& out = pattern.process(0, 512);
    EXPECT_EQ(out.getMagnitude(0, 0, 512), 0.0f);
    // Where only the last one remains (from sample 1101): sound again.
    EXPECT_GT(pattern.process(1101, 50).getMagnitude(0, 0, 50), 0.0f);
}

TEST(AISingerPatternTest, FragmentThatOnlyTouchesTheBlockAddsNothing) {
    AISingerPattern pattern(0.0, 1.0, 0.0, 1.0, kPatternRate);
    pattern.addFragment(MakeFragment(Constant(512, 0.5f), kPatternRate, 0.0));  // ends at sample 512
    EXPECT_EQ(pattern.process(512, 256).getMagnitude(0, 0, 256), 0.0f);
}

TEST(AISingerPatternTest, RemovedAndClearedFragmentsFallSilentAtTheNextBlock) {
    AISingerPattern pattern(0.0, 1.0, 0.0, 1.0, kPatternRate);
    auto a = MakeFragment(Constant(1000, 0.5f), kPatternRate, 0.0);
    const int64_t id = pattern.addFragment(a);
    EXPECT_EQ(id, a->id());
    EXPECT_GT(pattern.process(0, 256).getMagnitude(0, 0, 256), 0.0f);
    audio::test::LogCapture log;
    EXPECT_FALSE(pattern.removeFragment(id + 8));
    EXPECT_TRUE(log.Contains("error"));
    EXPECT_TRUE(pattern.removeFragment(id));
    EXPECT_EQ(pattern.process(0, 256).getMagnitude(0, 0, 256), 0.0f);
    pattern.addFragment(a);
    pattern.clearFragments();
    EXPECT_EQ(pattern.process(0, 256).getMagnitude(0, 0, 256), 0.0f);
}

TEST(AISingerPatternTest, MoveWithUnchangedLengthsCarriesFragmentsAlong) {
    AISingerPattern pattern(0.0, 3.0, 0.0, 3.0, kPatternRate);
    pattern.addFragment(MakeFragment(Constant(1000, 0.5f), kPatternRate, 1.0));
    pattern.setRange(2.0, 5.0, 2.0, 5.0);
    EXPECT_EQ(pattern.getRealStart(), 2 * kPatternRate);
    EXPECT_EQ(pattern.process(kPatternRate, 256).getMagnitude(0, 0, 256), 0.0f);
    EXPECT_FLOAT_EQ(pattern.process(3 * kPatternRate, 256).getSample(0, 10), 0.5f);
}

TEST(AISingerPatternTest, RangeWithNewLengthsIsSetAnew) {
    AISingerPattern pattern(0.0, 3.0, 0.0, 3.0, kPatternRate);
    pattern.setRange(1.0, 2.0, 1.5, 1.0);  // play end before play start: start lowered to it
    EXPECT_EQ(pattern.getRealStart(), kPatternRate);
    EXPECT_EQ(pattern.getRealEnd(), 2 * kPatternRate);
    EXPECT_EQ(pattern.getPlayStart(), kPatternRate);
    EXPECT_EQ(pattern.getPlayEnd(), kPatternRate);
}

TEST(AISingerPatternTest, VolumeCurveIsLinearBetweenPointsAndStopsAtTheRealEnd) {
    // Real range 20 ms (two points), played from 10 ms before it (clear of the play range's
    // fade-in) to 10 ms past it.
    AISingerPattern pattern(0.1, 0.12, 0.09, 0.13, kPatternRate);
    ASSERT_EQ(pattern.getVolumeCurveSize(), 2u);
    pattern.SetVolumeCurve(0, {1.0f, 0.0f, 7.0f});  // the third value does not fit
    pattern.addFragment(MakeFragment(Constant(1440, 1.0f), kPatternRate, 0.0));
    const auto& out = pattern.process(4800, 1440);  // from the real start
    EXPECT_FLOAT_EQ(out.getSample(0, 0), 1.0f);
    EXPECT_NEAR(out.getSample(0, 240), 0.5f, 1e-6);   // 5 ms: halfway between the points
    EXPECT_FLOAT_EQ(out.getSample(0, 700), 0.0f);     // past the last point: the last point
    EXPECT_FLOAT_EQ(out.getSample(0, 960), 1.0f);     // at the real end: gain 1
}

/// The curve's gain at sample k from the real start, sample by sample as the curve defines it:
/// h = 100 t, neighbours floor(h) and ceil(h) clamped to the curve, linear in between.
double ReferenceGain(const AISingerPattern& pattern, int64_t k, int rate) {
    const double t = static_cast<double>(k) / rate;
    const double last = static_cast<double>(pattern.getVolumeCurveSize() - 1);
    const double lo = std::clamp(std::floor(100.0 * t), 0.0, last);
    const double hi = std::clamp(std::ceil(100.0 * t), 0.0, last);
    const double a = pattern.getVolumePoint(static_cast<size_t>(lo));
    const double b = pattern.getVolumePoint(static_cast<size_t>(hi));
    return (t - lo / 100.0) * 100.0 * (b - a) + a;
}

// Fault fixed: the gain took a double floor, ceil and clamp and two atomic loads per sample; it
// now walks the curve a stretch between two points at a time. Whatever the block cuts, every
// sample keeps the gain the per-sample formula gives: steps between points, samples before the
// real start (first point), past the last point (last point) and past the real end (gain 1).
TEST(AISingerPatternTest, VolumeCurveMatchesThePerSampleGainWhateverTheBlocks) {
    struct Case {
        int rate;
        std::vector<int> blocks;
    };
    const Case cases[] = {
        {48000, {512}},
        {44100, {512}},
        {44100, {1, 479, 480, 481, 4096, 7}},
        {22050, {333}},
    };
    // Steps up and down, a flat run and a zero point.
    const std::vector<float> steps{0.25f, 1.5f, 1.5f, 0.0f, 0.8f, 2.0f, 0.1f, 0.1f, 1.0f, 0.5f,
                                   1.75f, 0.3f, 0.9f, 0.0f, 1.2f, 0.6f, 1.4f, 0.2f, 1.0f, 0.7f};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        // Real range 0.5..0.69 s (19 points), played from 0.48 to 0.72 s: 20 ms before the real
        // start, and past both the last point and the real end.
        AISingerPattern shaped(0.5, 0.69, 0.48, 0.72, c.rate);
        AISingerPattern flat(0.5, 0.69, 0.48, 0.72, c.rate);
        ASSERT_EQ(shaped.getVolumeCurveSize(), 19u);
        shaped.SetVolumeCurve(0, steps);
        const auto values = Ramp(static_cast<size_t>(0.3 * c.rate));
        for (auto* pattern : {&shaped, &flat}) {
            pattern->addFragment(MakeFragment(values, c.rate, -0.03));
        }
        const int realStart = shaped.getRealStart();
        const int realEnd = shaped.getRealEnd();
        int position = static_cast<int>(0.47 * c.rate);
        const int stop = static_cast<int>(0.73 * c.rate);
        for (size_t b = 0; position < stop; ++b) {
            const int n = c.blocks[b % c.blocks.size()];
            const auto& got = shaped.process(position, n);
            const auto& plain = flat.process(position, n);
            for (int i = 0; i < n; ++i) {
                const int64_t p = position + i;
                const double gain = p < realEnd ? ReferenceGain(shaped, p - realStart, c.rate) : 1.0;
                const float want = plain.getSample(0, i) * static_cast<float>(gain);
                ASSERT_NEAR(got.getSample(0, i), want, 1e-6 * (1.0 + std::fabs(want))) << "sample " << p;
                ASSERT_EQ(got.getSample(1, i), got.getSample(0, i));
            }
            position += n;
        }
    }
}

TEST(AISingerPatternTest, VolumeCurveIndexOutsideTheCurveChangesNothing) {
    AISingerPattern pattern(0.0, 0.02, 0.0, 0.02, kPatternRate);
    audio::test::LogCapture log;
    pattern.SetVolumeCurve(2, {0.0f});
    pattern.SetVolumeCurve(-1, {0.0f});
    EXPECT_TRUE(log.Contains("error: index 2, size 2"));
    pattern.addFragment(MakeFragment(Constant(960, 1.0f), kPatternRate, 0.0));
    EXPECT_FLOAT_EQ(pattern.process(0, 960).getMagnitude(0, 0, 960), 1.0f);
}

TEST(AISingerPatternTest, RateChangeKeepsThePatternAtTheSameTime) {
    AISingerPattern pattern(1.5, 2.5, 1.5, 2.5, 44100);
    pattern.setSampleRate(48000);
    EXPECT_EQ(pattern.getRealStart(), 72000);
    EXPECT_EQ(pattern.getPlayEnd(), 120000);
}

// Fault fixed: the block used to copy the staged fragment list on the audio thread, allocating
// there and freeing the last reference of removed fragments.
TEST(AISingerPatternTest, ProcessNeitherAllocatesNorFreesNorWaits) {
    AISingerPattern pattern(0.0, 1.0, 0.0, 1.0, kPatternRate);
    pattern.addFragment(MakeFragment(Constant(1000, 0.5f), kPatternRate, 0.0));
    const int64_t gone = pattern.addFragment(MakeFragment(Constant(1000, 0.25f), kPatternRate, 0.0));
    pattern.process(0, 256);       // the audio side now holds both
    pattern.removeFragment(gone);  // ... and is the last owner of the removed one
    audio::test::RealtimeScope scope;
    pattern.process(0, 256);
    pattern.process(256, 4096);
    const auto counts = scope.Counts();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.frees, 0);
    EXPECT_EQ(counts.blockingLocks, 0);
}

}  // namespace
