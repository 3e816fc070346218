/*
 * Drives an AISingerNode one block at a time without an audio device. The fixture prepares the
 * node at 48 kHz, and a test stages patterns, fragments or piano notes, renders through Play or
 * PlayInto, then checks the samples and the play position. Pattern playback needs start() first,
 * and seek() picks the spot in the fragment to listen to. The piano tests switch the mode with
 * setPianoMode and strike notes without start(). Their sampled notes come from a table reached
 * through Instance(), not from the fixture.
 */
#include "audio/nodes/ai_singer_node.h"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/nodes/piano_sample_table.h"
#include "audio/support/fragments.h"
#include "audio/support/log_capture.h"
#include "audio/support/realtime_guard.h"

namespace {

using audio::AISingerNode;
using audio::test::Constant;
using audio::test::MakeFragment;

constexpr int kSingerRate = 48000;

class AISingerNodeTest : public ::testing::Test {
protected:
    void SetUp() override { node.prepareToPlay(kSingerRate, 512); }

    // Makes a new buffer on every call, so the allocation test at the end renders through PlayInto
    // with a block of its own.
    juce::AudioBuffer<float> Play(int n) {
        juce::AudioBuffer<float> block(2, n);
        PlayInto(block);
        return block;
    }
    void PlayInto(juce::AudioBuffer<float>& block) {
        // Cleared first, so whatever the block holds afterwards came from the node, whether it
        // adds or overwrites.
        block.clear();
        node.processBlock(block, midi);
    }

    juce::MidiBuffer midi;

    // A pattern over the first second holding one constant fragment from its start.
    int64_t PatternWithTone(float value, size_t samples = kSingerRate) {
        // The default fragment is one second long and fills the pattern. A stored fragment gets an
        // id above 0, while an unknown pattern gives -1.
        const int64_t id = node.addPattern(0.0, 1.0, 0.0, 1.0)->id();
        EXPECT_GT(node.addFragment(id, MakeFragment(Constant(samples, value), kSingerRate, 0.0)), 0);
        return id;
    }

    AISingerNode node;
};

TEST_F(AISingerNodeTest, StaysSilentAndStillWhileStopped) {
    // An audible pattern is in place, so the silence comes from being stopped and not from having
    // nothing to play.
    PatternWithTone(0.5f);
    EXPECT_EQ(Play(512).getMagnitude(0, 512), 0.0f);
    EXPECT_EQ(node.getPosition(), 0);
}

TEST_F(AISingerNodeTest, AdvancesThroughSilenceWhenNoPatternIsActive) {
    // The pattern starts at 10 s and the block covers only about the first 0.01 s, yet the
    // position still moves by the full 512.
    node.addPattern(10.0, 11.0, 10.0, 11.0);
    node.start();
    EXPECT_EQ(Play(512).getMagnitude(0, 512), 0.0f);
    EXPECT_EQ(node.getPosition(), 512);
}

TEST_F(AISingerNodeTest, MixesItsPatternsTimesTheSourceVolume) {
    PatternWithTone(0.25f);
    node.start();
    node.seek(0.5);  // past the fragment's fade-in
    // Volume is held to 0..2: 3.0 becomes 2.0, so the 0.25 tone comes out as 0.5, and -1.0 becomes
    // 0.
    node.setSourceVolume(3.0f);
    EXPECT_FLOAT_EQ(node.getSourceVolume(), 2.0f);
    auto block = Play(256);
    EXPECT_FLOAT_EQ(block.getSample(0, 10), 0.5f);
    EXPECT_FLOAT_EQ(block.getSample(1, 10), 0.5f);
    node.setSourceVolume(-1.0f);
    EXPECT_FLOAT_EQ(node.getSourceVolume(), 0.0f);
}

TEST_F(AISingerNodeTest, MutedPatternFallsSilentAtTheNextBlock) {
    const int64_t id = PatternWithTone(0.25f);
    node.start();
    // From sample 24000, the four blocks of 256 end by 25024, well inside the 48000-sample
    // fragment, so silence can only come from the mute or the removal.
    node.seek(0.5);
    EXPECT_GT(Play(256).getMagnitude(0, 256), 0.0f);
    node.mutePattern(id, true);
    EXPECT_EQ(Play(256).getMagnitude(0, 256), 0.0f);
    node.mutePattern(id, false);
    EXPECT_GT(Play(256).getMagnitude(0, 256), 0.0f);
    EXPECT_TRUE(node.removePattern(id));
    EXPECT_EQ(Play(256).getMagnitude(0, 256), 0.0f);
}

TEST_F(AISingerNodeTest, UnknownPatternIdsChangeNothing) {
    audio::test::LogCapture log;
    EXPECT_FALSE(node.removePattern(42));
    EXPECT_TRUE(log.Contains("Cannot find pattern 42"));
    EXPECT_FALSE(node.setPatternRange(42, 0, 1, 0, 1));
    EXPECT_EQ(node.addFragment(42, MakeFragment(Constant(10, 0.5f), kSingerRate, 0.0)), -1);
    EXPECT_FALSE(node.removeFragment(42, 1));
    EXPECT_TRUE(log.Contains("Pattern not found 42"));
}

TEST_F(AISingerNodeTest, ClearsFragmentsOnlyForANegativePatternId) {
    const int64_t id = PatternWithTone(0.25f);
    node.start();
    node.seek(0.5);
    node.clearFragments(id);
    EXPECT_GT(Play(256).getMagnitude(0, 256), 0.0f);
    node.clearFragments(-1);
    EXPECT_EQ(Play(256).getMagnitude(0, 256), 0.0f);
}

// Fault fixed: blocks longer than the pattern's fixed 4096-sample scratch used to be written
// past its end; they are now played in pieces.
TEST_F(AISingerNodeTest, BlocksLongerThanTheScratchBuffersArePlayedWhole) {
    PatternWithTone(0.25f);
    node.start();
    node.seek(0.1);
    const auto block = Play(10000);
    // 0.1 s is sample 4800, so playback ends at 14800. 10000 samples need at least three pieces of
    // up to 4096, and checking every sample shows a gap or a fade at a seam.
    EXPECT_EQ(node.getPosition(), 4800 + 10000);
    for (int i = 0; i < 10000; ++i) {
        ASSERT_FLOAT_EQ(block.getSample(0, i), 0.25f) << i;
    }
}

TEST_F(AISingerNodeTest, RateChangeKeepsTheTimeOfTenMinutes) {
    node.setSampleRate(44100);
    node.setPosition(44100 * 600);
    // The time is kept and the position rescaled: 26,460,000 at 44100 becomes 28,800,000 at 48000.
    // Position times rate is far beyond 32 bits here.
    node.resetSampleRate(48000);
    EXPECT_EQ(node.getPosition(), 48000 * 600);
}

TEST_F(AISingerNodeTest, PianoModePlaysTheSampledNoteUnderItsEnvelope) {
    std::vector<float> frames;
    for (int i = 0; i < 4000; ++i) {
        frames.push_back(0.5f);
        frames.push_back(0.25f);
    }
    audio::PianoSampleTable::Instance().Store(60, frames);
    node.setPianoMode(1);
    node.noteOn(60);
    node.noteOn(-1);   // ignored
    node.noteOn(128);  // ignored
    const auto first = Play(512);
    EXPECT_GT(first.getSample(0, 100), 0.0f);
    // 10 ms is 480 samples, so sample 100 is about a fifth of the way up.
    EXPECT_LT(first.getSample(0, 100), 0.5f);  // still rising: the attack takes 10 ms
    EXPECT_FLOAT_EQ(first.getSample(1, 100), first.getSample(0, 100) / 2);
    const auto held = Play(512);
    // Sample 812 since the note began, past the 480 of the attack, so the stored level comes
    // through unscaled.
    EXPECT_FLOAT_EQ(held.getSample(0, 300), 0.5f);
    // 4000 frames hold seven whole blocks; the eighth would run past the end: silence.
    for (int b = 2; b < 7; ++b) {
        EXPECT_GT(Play(512).getMagnitude(0, 512), 0.0f) << b;
    }
    EXPECT_LT(Play(512).getMagnitude(0, 512), 1e-6f);
}

TEST_F(AISingerNodeTest, PianoModeOutsideTheSampledKeysPlaysATone) {
    node.setPianoMode(1);
    node.noteOn(100);  // 440 x 2^(31/12), about 2637 Hz
    Play(960);         // past the attack
    const auto block = Play(kSingerRate / 10);
    int crossings = 0;
    for (int i = 1; i < block.getNumSamples(); ++i) {
        // Counts sign changes. A cycle has two, so about 527 in 0.1 s make 2637 Hz; one crossing
        // more or less shifts the result by 5 Hz.
        crossings += (block.getSample(0, i - 1) < 0.0f) != (block.getSample(0, i) < 0.0f) ? 1 : 0;
    }
    EXPECT_NEAR(crossings / 2.0 / 0.1, 440.0 * std::pow(2.0, 31.0 / 12.0), 30.0);
    node.noteOff(100);
    Play(4800);  // the 30 ms release has passed
    EXPECT_EQ(Play(512).getMagnitude(0, 512), 0.0f);
}

TEST_F(AISingerNodeTest, BlocksNeitherAllocateNorFreeNorWait) {
    const int64_t id = PatternWithTone(0.25f);
    node.start();
    Play(512);
    // Changes staged by control threads reach the audio side by swapping, never by copying.
    node.addFragment(id, MakeFragment(Constant(2000, 0.1f), kSingerRate, 0.02));
    node.addPattern(0.0, 1.0, 0.0, 1.0);
    node.noteOn(70);
    // Allocated before the scope opens, so that only the node's own work is counted.
    juce::AudioBuffer<float> block(2, 512);
    audio::test::RealtimeScope scope;
    PlayInto(block);
    // Switching the mode falls inside the counted scope too, and the next block takes the piano
    // path.
    node.setPianoMode(1);
    PlayInto(block);
    EXPECT_EQ(scope.Counts().allocations, 0);
    EXPECT_EQ(scope.Counts().frees, 0);
    EXPECT_EQ(scope.Counts().blockingLocks, 0);
}

}  // namespace
