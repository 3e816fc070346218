/*
 * Checks the samples an audio::Fragment holds after decoding a WAV given as bytes in memory: the
 * length follows the requested span, not the wave, and both ends are faded when the span is long
 * enough. FragmentOf encodes a mono wave and passes zero for the four fade positions. The last two
 * tests call the constructor directly, for explicit positions and for bytes that cannot be
 * decoded.
 */
#include "audio/ai/fragment.h"

#include <gtest/gtest.h>

#include "audio/support/log_capture.h"
#include "audio/support/wav_bytes.h"

namespace {

using audio::Fragment;
using audio::test::MakeWav;

std::unique_ptr<Fragment> FragmentOf(const std::vector<float>& mono, int rate, double start, double end) {
    const auto wav = MakeWav(mono, rate, 1);
    return std::make_unique<Fragment>(wav.data(), wav.size(), start, end, 0.0, 0.0, 0.0, 0.0, rate);
}

struct FadeCase {
    int samples;
    bool faded;
};

class FragmentFadeTest : public ::testing::TestWithParam<FadeCase> {};

TEST_P(FragmentFadeTest, FadesBothEndsOnlyWhenLongerThan2048Samples) {
    const int rate = 48000;
    const int n = GetParam().samples;
    const auto f = FragmentOf(audio::test::Constant(static_cast<size_t>(n), 1.0f), rate, 0.0,
                              static_cast<double>(n) / rate);
    ASSERT_EQ(f->sampleCount, n);
    const float* s = f->samples.get();
    if (!GetParam().faded) {
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(s[i], 1.0f) << i;
        }
        return;
    }
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_FLOAT_EQ(s[n - 1], 1.0f / 2048.0f);
    // Overlapping fades multiply: sample i gets i/2048 x (n - i)/2048 where both apply.
    const int i = n / 2;
    // For n = 2049, i is 1024 and lies in both fades: 1024/2048 x 1025/2048, about 0.25. For 48000
    // both factors are 1.
    const float in = i < 2048 ? static_cast<float>(i) / 2048.0f : 1.0f;
    const float out = i >= n - 2048 ? static_cast<float>(n - i) / 2048.0f : 1.0f;
    EXPECT_FLOAT_EQ(s[i], in * out);
}

INSTANTIATE_TEST_SUITE_P(Lengths, FragmentFadeTest,
                         ::testing::Values(FadeCase{2048, false}, FadeCase{2049, true}, FadeCase{48000, true}));

TEST(FragmentTest, AShortWaveFillsItsSpanWithTrailingSilence) {
    const int rate = 48000;
    const auto f = FragmentOf(audio::test::Constant(48000, 0.5f), rate, 0.0, 1.5);
    ASSERT_EQ(f->sampleCount, 72000);
    EXPECT_EQ(f->endSample, 72000);
    const float* s = f->samples.get();
    // Sample 47000 keeps its full level because the fade-out belongs to the end of the span, from
    // 69952 on, not to the end of the wave at 48000.
    EXPECT_FLOAT_EQ(s[47000], 0.5f);
    for (int i = 48000; i < 72000 - 2048; ++i) {
        ASSERT_EQ(s[i], 0.0f) << i;
    }
}

TEST(FragmentTest, ALongWaveIsCutToItsSpan) {
    const auto f = FragmentOf(audio::test::Constant(48000, 0.5f), 48000, 0.0, 0.25);
    EXPECT_EQ(f->sampleCount, 12000);
}

TEST(FragmentTest, PositionsAreTruncatedSampleCounts) {
    const auto wav = MakeWav(audio::test::Constant(4410, 0.5f), 44100, 1);
    const Fragment f(wav.data(), wav.size(), 2.0, 2.1, 2.00001, 2.05, 0.0, 0.0, 44100);
    EXPECT_EQ(f.startSample, 88200);
    // 2.00001 x 44100 is 88200.441, so the fade starts on the same sample as the fragment.
    EXPECT_EQ(f.fadeStart1, 88200);
    EXPECT_EQ(f.fadeEnd1, 90404);  // 2.05 x 44100 is 90404.99999... in binary
    EXPECT_EQ(f.endSample, 88200 + f.sampleCount);
}

TEST(FragmentTest, GarbageBytesGiveAnEmptyFragmentAndOpenFailed) {
    const std::string junk = "this is not an audio file, only some text that no demuxer should take";
    audio::test::LogCapture log;
    const Fragment f(reinterpret_cast<const uint8_t*>(junk.data()), junk.size(), 1.0, 2.0, 0, 0, 0, 0, 48000);
    EXPECT_TRUE(log.Contains("Open failed"));
    EXPECT_EQ(f.samples, nullptr);
    EXPECT_EQ(f.sampleCount, 0);
    // A failed open leaves the end at 0, not at a position derived from the requested 1.0 to 2.0
    // s.
    EXPECT_EQ(f.endSample, 0);
}

}  // namespace
