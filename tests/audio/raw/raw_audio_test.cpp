/*
 * Checks how audio clips are decoded, placed on a sample timeline and played, first through
 * RawAudioNode and then on a single RawAudioPattern. Each test writes generated samples to a WAV
 * file in a temporary folder, lets a pattern decode it, and compares the output with values
 * computed from the same generator. A clip has two ranges in seconds: the real range places the
 * file's audio on the timeline, the play range picks the part that sounds. Playback tests prepare
 * the node, set its rate, add clips and start it before processing blocks, because a node that has
 * not been started neither sounds nor moves. Pitched clips are judged by measured frequency
 * instead of exact samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <thread>

#include "audio/nodes/raw_audio_node.h"
#include "audio/raw/raw_audio_pattern.h"
#include "audio/support/audio_files.h"
#include "audio/support/log_capture.h"
#include "audio/support/wav_bytes.h"

namespace {

using audio::RawAudioNode;
using audio::RawAudioPattern;
using audio::test::LogCapture;
using audio::test::MakeWav;
using audio::test::TempFolder;

// Also the default rate of the written files, so those clips need no resampling and tests can
// compare samples for exact equality.
constexpr int kRawRate = 48000;
constexpr int kBlock = 512;
// Times that are exact in binary, so seconds x rate lands on whole samples.
constexpr double kQuarterBlock = 375.0 / kRawRate;  // 375 samples, inside the first block

/// Sample k of the ramp: exact in 32-bit float and never 0, so silence is told apart.
float Ramp(int k) { return static_cast<float>(k % 1000 + 1) / 1024.0f; }

// The samples are interleaved and the default rate matches the node's; pass another only to make
// decoding resample.
std::string WriteWav(const TempFolder& folder, const std::string& name, const std::vector<float>& interleaved,
                     int channels, int rate = kRawRate) {
    const auto bytes = MakeWav(interleaved, rate, channels);
    const std::string path = folder.File(name);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a pattern opens the returned path.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Builds interleaved frames. Channels after the first carry the negated ramp, so frame 0 in stereo
// is 1/1024, -1/1024, and a swapped or duplicated channel shows up as a wrong sign.
std::vector<float> RampSamples(int frames, int channels = 1) {
    std::vector<float> out;
    for (int k = 0; k < frames; ++k) {
        for (int c = 0; c < channels; ++c) {
            out.push_back(c == 0 ? Ramp(k) : -Ramp(k));
        }
    }
    return out;
}

// Members are destroyed in reverse order, so the node goes before the folder that holds the files
// its clips were read from.
class RawAudioNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        node.prepareToPlay(kRawRate, kBlock);
        node.setSampleRate(kRawRate);
        // One second of ramp, 48000 frames. The file is only written here; each test adds it with
        // the ranges it needs.
        ramp = WriteWav(folder, "ramp.wav", RampSamples(kRawRate), 1);
    }
    // Each call continues where the last one ended, since processBlock advances a started node by
    // the block length. The block is cleared first, so anything non-zero in it came from the node.
    juce::AudioBuffer<float> Play(int n = kBlock) {
        juce::AudioBuffer<float> block(2, n);
        block.clear();
        node.processBlock(block, midi);
        return block;
    }
    // A file holding one fixed level lets a test tell from a single output sample which clip is
    // sounding.
    std::string Constant(const std::string& name, float value, int frames = kRawRate) {
        return WriteWav(folder, name, std::vector<float>(static_cast<size_t>(frames), value), 1);
    }

    TempFolder folder;
    std::string ramp;
    juce::MidiBuffer midi;
    RawAudioNode node;
};

TEST_F(RawAudioNodeTest, ClipsSoundFromTheirPlayStartWithTheRightSourceSample) {
    struct Case {
        const char* name;
        // Ranges are in seconds, while the three fields below count samples.
        double realStart, realEnd, playStart, playEnd;
        int blockStart;    // timeline position of the block played
        int firstHeard;    // first sample of the block that sounds
        int sourceAtFirst;  // the buffer index heard there
    };
    // In the head-trimmed case the play start is sample 750 and the block begins at 512, so sound
    // starts at block index 750 - 512 = 238 with buffer sample 750. Equal start and end values, as
    // in the first case, mean the file's own length.
    const Case cases[] = {
        // Starts mid-block: silent before, the file's first sample at the play start.
        {"mid-block start", kQuarterBlock, kQuarterBlock, kQuarterBlock, kQuarterBlock, 0, 375, 0},
        // Trimmed at the head: at the play start the buffer sample playStart - realStart plays.
        {"head trimmed", 0.0, 0.5, 2 * kQuarterBlock, 0.5, kBlock, 750 - kBlock, 750},
        // Starts exactly at the block and reaches past it: the whole block.
        {"block aligned", 0.0, 0.5, 0.0, 0.5, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new node per case keeps earlier clips and the earlier position out of the result.
        RawAudioNode fresh;
        fresh.prepareToPlay(kRawRate, kBlock);
        fresh.setSampleRate(kRawRate);
        fresh.addPattern(c.realStart, c.realEnd, c.playStart, c.playEnd, ramp);
        fresh.setPosition(c.blockStart);
        fresh.start();
        juce::AudioBuffer<float> block(2, kBlock);
        fresh.processBlock(block, midi);
        for (int i = 0; i < c.firstHeard; ++i) {
            ASSERT_EQ(block.getSample(0, i), 0.0f) << i;
        }
        for (int i = c.firstHeard; i < kBlock; ++i) {
            // The ramp repeats after 1000 samples: in the head-trimmed case the last index, 511,
            // expects buffer sample 750 + 511 - 238 = 1023, which is 24/1024.
            const float expected = Ramp(c.sourceAtFirst + i - c.firstHeard);
            ASSERT_EQ(block.getSample(0, i), expected) << i;
            ASSERT_EQ(block.getSample(1, i), expected) << i;  // mono on both channels
        }
        EXPECT_EQ(fresh.getPosition(), c.blockStart + kBlock);
    }
}

TEST_F(RawAudioNodeTest, ClipEndingWithTheBlockLeavesNothingForTheNext) {
    // The play end falls at sample 1024, exactly two blocks, although the real range goes on to
    // 24000. The end is exclusive: sample 1023 is the last one heard and the third block must be
    // silent.
    node.addPattern(0.0, 0.5, 0.0, 2.0 * kBlock / kRawRate, ramp);
    node.start();
    Play();
    const auto second = Play();
    EXPECT_EQ(second.getSample(0, kBlock - 1), Ramp(2 * kBlock - 1));
    EXPECT_EQ(Play().getMagnitude(0, kBlock), 0.0f);
}

TEST_F(RawAudioNodeTest, OverlapsPlayTheLaterStartingClipEvenAfterARangeChange) {
    const std::string a = Constant("a.wav", 0.25f);
    const std::string b = Constant("b.wav", 0.5f);
    // Added later-first: the order that counts is the play start.
    node.addPattern(kQuarterBlock, kQuarterBlock, kQuarterBlock, kQuarterBlock, b);
    // Covers samples 0 to 24000, so it overlaps the other clip from 375 on. There the
    // later-starting clip replaces it: the output is 0.5, not the sum 0.75.
    const auto early = node.addPattern(0.0, 0.5, 0.0, 0.5, a);
    node.start();
    auto block = Play();
    EXPECT_EQ(block.getSample(0, 374), 0.25f);
    EXPECT_EQ(block.getSample(0, 375), 0.5f);
    EXPECT_EQ(block.getSample(0, kBlock - 1), 0.5f);

    // Moving "early" behind "late" makes it the later-starting clip where they overlap.
    ASSERT_TRUE(node.setPatternRange(early->id(), 0.25, 0.75, 0.25, 0.75, true));
    node.setPosition(static_cast<int>(0.25 * kRawRate));
    block = Play();
    EXPECT_EQ(block.getSample(0, 0), 0.25f);
    EXPECT_EQ(block.getSample(0, kBlock - 1), 0.25f);
}

TEST_F(RawAudioNodeTest, PlayRangePastTheAudioLeavesSilence) {
    // Only 100 frames, so the audio runs out inside the first block: index 99 is the last sample
    // and the other 412 must be silent.
    const std::string shortFile = Constant("short.wav", 0.5f, 100);
    node.addPattern(0.0, 1.0, 0.0, 1.0, shortFile);  // a real range longer than the file
    node.start();
    const auto block = Play();
    EXPECT_EQ(block.getSample(0, 99), 0.5f);
    EXPECT_EQ(block.getMagnitude(0, 100, kBlock - 100), 0.0f);
}

TEST_F(RawAudioNodeTest, MutedClipsAreSkippedAndRemovalForgetsTheMute) {
    const auto pattern = node.addPattern(0.0, 0.5, 0.0, 0.5, ramp);
    node.start();
    node.mutePattern(pattern->id(), true);
    EXPECT_EQ(Play().getMagnitude(0, kBlock), 0.0f);
    node.mutePattern(pattern->id(), false);
    EXPECT_GT(Play().getMagnitude(0, kBlock), 0.0f);
    node.mutePattern(pattern->id(), true);
    EXPECT_TRUE(node.removePattern(pattern->id()));
    // A second removal of the same id finds nothing and reports false.
    EXPECT_FALSE(node.removePattern(pattern->id()));
    EXPECT_EQ(Play().getMagnitude(0, kBlock), 0.0f);
}

TEST_F(RawAudioNodeTest, StoppedNodeStaysSilentAndStill) {
    node.addPattern(0.0, 0.5, 0.0, 0.5, ramp);
    EXPECT_EQ(Play().getMagnitude(0, kBlock), 0.0f);
    EXPECT_EQ(node.getPosition(), 0);
}

TEST_F(RawAudioNodeTest, UnknownIdsChangeNothing) {
    LogCapture log;
    EXPECT_FALSE(node.setPatternRange(42, 0, 1, 0, 1, true));
    EXPECT_TRUE(log.Contains("Pattern 42 not found"));
    EXPECT_EQ(node.getRealDuration(42), 0.0);
    // The -1 values are markers: an unknown id must leave both output arguments untouched, not set
    // them to zero.
    double duration = -1.0;
    int rate = -1;
    EXPECT_TRUE(node.getWaveform(42, duration, rate).empty());
    EXPECT_EQ(duration, -1.0);
    EXPECT_EQ(rate, -1);
    node.SetPitch(42, 2.0f);
    EXPECT_TRUE(log.Contains("Not found pattern!"));
}

TEST_F(RawAudioNodeTest, RateChangeRescalesPositionsInSixtyFourBits) {
    RawAudioNode slow;
    slow.setSampleRate(44100);
    const auto pattern = slow.addPattern(600.0, 600.0, 600.0, 600.0, ramp);
    // Rescaling multiplies 26,460,000 by 48000, about 1.27 trillion, far beyond 32 bits, before
    // dividing by 44100 to reach 28,800,000.
    slow.setPosition(600 * 44100);  // ten minutes
    const int64_t length = pattern->getRealEnd() - pattern->getRealStart();
    slow.resetSampleRate(48000);
    EXPECT_EQ(slow.getPosition(), 28'800'000);
    EXPECT_EQ(pattern->getPlayStart(), 28'800'000);
    EXPECT_EQ(pattern->getSampleRate(), 48000);
    // The length follows the rate and the file is decoded again to fill it.
    const int expected = static_cast<int>(length * 48000 / 44100);
    EXPECT_EQ(pattern->getRealEnd() - pattern->getRealStart(), expected);
    const auto buffer = pattern->getBuffer();
    ASSERT_EQ(buffer->getNumSamples(), expected + 1);
    // Exact equality shows the samples come from the 48 kHz file again; stretching the 44.1 kHz
    // buffer would not give back the precise ramp value.
    EXPECT_EQ(buffer->getSample(0, 1000), Ramp(1000));
}

//==============================================================================
// Pattern

class RawAudioPatternTest : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(RawAudioPatternTest, EqualRealStartAndEndTakeTheFilesLength) {
    const auto path = WriteWav(folder, "a.wav", RampSamples(1000), 1);
    RawAudioPattern p(0.5, 0.5, 1.0, 1.0, path, kRawRate);
    EXPECT_EQ(p.getRealStart(), kRawRate / 2);
    EXPECT_EQ(p.getRealEnd(), kRawRate / 2 + 1000);
    EXPECT_EQ(p.getPlayStart(), kRawRate);
    EXPECT_EQ(p.getPlayEnd(), kRawRate + 1000);
    // The buffer holds one sample more than the range, 1001 for 1000 frames, and other tests here
    // rely on the same extra sample.
    EXPECT_EQ(p.getBuffer()->getNumSamples(), 1001);
    EXPECT_DOUBLE_EQ(p.getRealDuration(), 1000.0 / kRawRate);
}

TEST_F(RawAudioPatternTest, RangeChangesNeverGrowPastTheDecodedAudio) {
    const auto path = WriteWav(folder, "a.wav", RampSamples(kRawRate), 1);
    RawAudioPattern p(0.0, 0.5, 0.0, 0.5, path, kRawRate);
    const int length = p.getRealEnd() - p.getRealStart();
    ASSERT_EQ(length, kRawRate / 2);

    // With the last argument false the call still returns true but the ranges stay as they were,
    // so the result alone does not tell whether anything moved.
    EXPECT_TRUE(p.setRange(1.0, 3.0, 1.0, 3.0, false));  // not applied
    EXPECT_EQ(p.getRealStart(), 0);
    EXPECT_EQ(p.getPlayEnd(), kRawRate / 2);

    // Two seconds are asked for but only 24000 samples were decoded. Both ends are therefore cut
    // to 48000 + 24000 = 72000, while the play start stays at the requested 60000.
    EXPECT_TRUE(p.setRange(1.0, 3.0, 1.25, 3.0, true));  // longer than the clip
    EXPECT_EQ(p.getRealStart(), kRawRate);
    EXPECT_EQ(p.getRealEnd(), kRawRate + length);
    EXPECT_EQ(p.getPlayStart(), kRawRate + kRawRate / 4);
    EXPECT_EQ(p.getPlayEnd(), kRawRate + length);
}

TEST_F(RawAudioPatternTest, FailuresGiveASilentClip) {
    LogCapture log;
    // The negative play start alone is enough to be refused; the clip object still exists, with an
    // empty buffer.
    RawAudioPattern negative(0.0, 1.0, -1.0, 1.0, "unused.wav", kRawRate);
    EXPECT_TRUE(log.Contains("negative parameters"));
    EXPECT_EQ(negative.getBuffer()->getNumSamples(), 0);

    const std::string missing = folder.File("missing.wav");
    RawAudioPattern absent(0.0, 1.0, 0.0, 1.0, missing, kRawRate);
    EXPECT_TRUE(log.Contains("Decode failed, path " + missing));
    EXPECT_EQ(absent.getBuffer()->getNumSamples(), 0);
    double duration = 0.0;
    int rate = 0;
    EXPECT_TRUE(absent.getWaveform(duration, rate).empty());
    absent.SetPitch(3.0f);  // nothing to shift
    // With no audio the requested pitch is not stored either, so it still reads 0.
    EXPECT_EQ(absent.getPitch(), 0.0f);
}

TEST_F(RawAudioPatternTest, WaveformHasOneVectorPerChannelUpToTwo) {
    const auto mono = WriteWav(folder, "m.wav", RampSamples(800), 1);
    const auto stereo = WriteWav(folder, "s.wav", RampSamples(800, 2), 2);
    for (const auto& [path, vectors] : {std::pair{mono, size_t{1}}, std::pair{stereo, size_t{2}}}) {
        RawAudioPattern p(0.0, 0.0, 0.0, 0.0, path, kRawRate);
        double duration = 0.0;
        int rate = 0;
        const auto wave = p.getWaveform(duration, rate);
        ASSERT_EQ(wave.size(), vectors) << path;
        for (const auto& channel : wave) {
            EXPECT_EQ(channel.size(), 801u);
        }
        EXPECT_EQ(rate, kRawRate);
        // The duration counts the buffer's extra sample: 801 for 800 frames.
        EXPECT_DOUBLE_EQ(duration, 801.0 / kRawRate);
        if (vectors == 2) {
            EXPECT_EQ(wave[1][5], -Ramp(5));  // the right channel, not the left twice
        }
    }
}

/// Frequency from rising zero crossings over [from, to).
double Frequency(const float* samples, int from, int to, int rate) {
    // -1 means no crossing seen yet, as index 0 could never be one.
    int first = -1;
    int last = -1;
    int crossings = 0;
    // Starts one past the lower bound because each step also reads the sample before it.
    for (int i = from + 1; i < to; ++i) {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
            if (first < 0) {
                first = i;
            } else {
                ++crossings;
            }
            last = i;
        }
    }
    // The first crossing only opens the span, so the count is of whole periods. Crossings at 100,
    // 200 and 300 give 2 periods over 200 samples, 480 Hz at 48000. Fewer than two crossings give
    // 0 instead of a division by zero.
    return crossings > 0 ? crossings * static_cast<double>(rate) / (last - first) : 0.0;
}

TEST_F(RawAudioPatternTest, MonoClipShiftedThreeSemitonesSoundsOnBothChannelsAtThePitch) {
    const auto path = WriteWav(folder, "sine.wav", audio::test::Sine(kRawRate, kRawRate, 440.0, 0.5f), 1);
    RawAudioPattern p(0.0, 0.0, 0.0, 0.0, path, kRawRate);
    LogCapture log;
    p.SetPitch(3.0f);
    p.SetPitch(3.0f);  // the same value: logged, nothing recomputed
    EXPECT_TRUE(log.Contains("audio::RawAudioPattern::SetPitch: 3"));
    const auto buffer = p.getBuffer();
    // The shift changes the pitch but not the length: still one second plus the extra sample.
    ASSERT_EQ(buffer->getNumSamples(), kRawRate + 1);
    const double expected = 440.0 * std::pow(2.0, 3.0 / 12.0);
    for (int c = 0; c < 2; ++c) {
        // Measures the middle half, samples 12000 to 36000, to keep both ends of the shifted audio
        // out of the result.
        const double measured = Frequency(buffer->getReadPointer(c), kRawRate / 4, 3 * kRawRate / 4, kRawRate);
        // Three semitones up from 440 Hz is about 523.3 Hz. The 1% tolerance is well below one
        // semitone, roughly 6%, so a wrong step cannot pass.
        EXPECT_NEAR(measured, expected, expected * 0.01) << "channel " << c;
    }
    // Back to 0: the unshifted audio plays again.
    p.SetPitch(0.0f);
    EXPECT_NEAR(Frequency(p.getBuffer()->getReadPointer(0), kRawRate / 4, 3 * kRawRate / 4, kRawRate), 440.0, 4.4);
}

TEST_F(RawAudioPatternTest, RateChangeRebuildsThePitchedCopyAtTheNewRate) {
    const auto path = WriteWav(folder, "sine.wav", audio::test::Sine(kRawRate, kRawRate, 440.0, 0.5f), 1);
    // The clip starts at 44100 although the file is at 48000, so the change below really alters
    // the rate.
    RawAudioPattern p(0.0, 0.0, 0.0, 0.0, path, 44100);
    p.SetPitch(-2.0f);
    p.setSampleRate(kRawRate);
    const auto buffer = p.getBuffer();
    // Stops the test before the measurement reads up to sample 36000 of a shorter buffer.
    ASSERT_GT(buffer->getNumSamples(), 3 * kRawRate / 4);
    const double expected = 440.0 * std::pow(2.0, -2.0 / 12.0);
    // Two semitones down is about 392 Hz. A copy left at 44.1 kHz but measured at 48 kHz would
    // read about 427 Hz, far outside the 1% tolerance.
    EXPECT_NEAR(Frequency(buffer->getReadPointer(0), kRawRate / 4, 3 * kRawRate / 4, kRawRate), expected, expected * 0.01);
}

// Pitch changes build the new copy aside while the audio thread keeps playing the old one.
TEST_F(RawAudioPatternTest, PitchChangesWhileTheNodePlaysNeverTearABuffer) {
    // A quarter of a second, 12000 samples, is short enough to be played through many times during
    // the pitch changes.
    const auto path = WriteWav(folder, "sine.wav", audio::test::Sine(kRawRate / 4, kRawRate, 440.0, 0.5f), 1);
    RawAudioNode node;
    node.prepareToPlay(kRawRate, kBlock);
    node.setSampleRate(kRawRate);
    const auto pattern = node.addPattern(0.0, 0.0, 0.0, 0.0, path);
    node.start();
    std::atomic<bool> done{false};
    std::thread control([&] {
        for (int i = 1; i <= 6 && !done; ++i) {
            // Runs through -1, 2, -3, 4, -5, 6. Each value differs from the one before, so no call
            // is skipped as unchanged.
            node.SetPitch(pattern->id(), static_cast<float>(i % 2 == 0 ? i : -i));
            // Called between changes while the other thread is still processing blocks, so that
            // overlap is exercised as well.
            node.releaseRetired();
        }
        done = true;
    });
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block(2, kBlock);
    while (!done) {
        block.clear();
        node.processBlock(block, midi);
        for (int i = 0; i < kBlock; ++i) {
            ASSERT_TRUE(std::isfinite(block.getSample(0, i)));
        }
        // Rewinds once the clip has been passed; otherwise the remaining blocks would be silent
        // and check nothing about the buffers being replaced.
        if (node.getPosition() > kRawRate / 4) {
            node.setPosition(0);
        }
    }
    control.join();
}

}  // namespace
