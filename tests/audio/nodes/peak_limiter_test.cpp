/*
 * Tests the limiter as a bare unit working in place on sample vectors, and then as a stereo node
 * that also reports position and level through hooks. The unit delays its signal by the attack
 * time so that the gain can fall before a peak comes out; at 44100 Hz, input i therefore appears
 * at output i + 882. Bounds come in pairs: an upper one for the ceiling and a lower one that rules
 * out passing by mere silence.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "audio/nodes/internal/peak_limiter.h"
#include "audio/nodes/peak_limiter_node.h"
#include "audio/sdk/engine_hooks.h"
#include "audio/support/realtime_guard.h"

namespace {

using audio::PeakLimiter;

// Attack and release of 20 ms, a ceiling of 0.98, one channel. 0.02 * 44100 gives the 882 frames
// used throughout.
PeakLimiter MakeUnit() { return PeakLimiter(20.0f, 20.0f, 0.98f, 1, 44100); }

TEST(PeakLimiterTest, BuildsA882FrameLookAheadAt44100Hz) {
    const PeakLimiter unit = MakeUnit();
    EXPECT_EQ(unit.attackFrames(), 882);
    // 0.9973957 to the power of 882 is about 0.1, so smoothing with it closes roughly nine tenths
    // of a gap within the look-ahead.
    EXPECT_NEAR(unit.attackCoefficient(), 0.9973957f, 1e-6);
    EXPECT_NEAR(unit.releaseCoefficient(), 0.9973957f, 1e-6);
}

TEST(PeakLimiterTest, PassesAQuietSignalDelayedByTheLookAhead) {
    PeakLimiter unit = MakeUnit();
    std::vector<float> x(3000, 0.5f);
    unit.process(x.data(), static_cast<int>(x.size()));
    // Until the first input has crossed the delay line, the output is the silence it started with.
    for (int i = 0; i < 882; ++i) {
        ASSERT_EQ(x[static_cast<size_t>(i)], 0.0f) << i;
    }
    for (size_t i = 882; i < x.size(); ++i) {
        ASSERT_FLOAT_EQ(x[i], 0.5f) << i;
    }
    EXPECT_FLOAT_EQ(unit.gain(), 1.0f);
}

TEST(PeakLimiterTest, LowersTheGainBeforeASpikeReachesTheOutput) {
    PeakLimiter unit = MakeUnit();
    std::vector<float> x(5000, 0.0f);
    x[2000] = 1.0f;
    unit.process(x.data(), static_cast<int>(x.size()));
    // The spike went in at 2000 and comes out at 2000 + 882.
    EXPECT_LE(std::fabs(x[2882]), 0.98f);
    EXPECT_GT(x[2882], 0.9f);
}

TEST(PeakLimiterTest, GainFallsWhileThePeakIsStillInTheLookAhead) {
    // A clamp alone passes this spike's neighbours untouched; the look-ahead gain has already
    // fallen when the quiet samples just before the spike leave the delay line.
    PeakLimiter unit = MakeUnit();
    std::vector<float> x(5000, 0.25f);
    x[2000] = 4.0f;
    std::vector<float> gains;
    for (size_t i = 0; i < x.size(); ++i) {
        // One frame per call, so that gains[i] is the gain right after input i; the unit carries
        // its delay and gain from call to call.
        unit.process(&x[i], 1);
        gains.push_back(unit.gain());
    }
    EXPECT_FLOAT_EQ(gains[1999], 1.0f);
    EXPECT_LT(gains[2000 + 441], 0.9f);   // half-way through the look-ahead
    // Bringing 4.0 down to 0.98 takes a gain of 0.245. With a tenth of the way from 1.0 still to
    // go, the gain is about 0.32.
    EXPECT_LT(gains[2881], 0.35f);        // just before the spike is output
    EXPECT_LT(x[2881], 0.25f * 0.35f);    // its quiet neighbour comes out lowered
    // A gain of 0.35 would still let the spike out at 1.4, so the ceiling needs its own check.
    EXPECT_LE(x[2882], 0.98f);
    EXPECT_GT(x[2882], 0.9f);
}

TEST(PeakLimiterTest, ATwelveDecibelSineKeepsItsShape) {
    PeakLimiter unit = MakeUnit();
    const double amplitude = std::pow(10.0, 12.0 / 20.0);
    std::vector<float> x(44100);
    for (size_t i = 0; i < x.size(); ++i) {
        x[i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / 44100.0));
    }
    unit.process(x.data(), static_cast<int>(x.size()));
    // Settled second half: a flat-topped wave sits at the ceiling most of the time, a sine that
    // was turned down passes its top only briefly.
    float peak = 0.0f;
    for (size_t i = x.size() / 2; i < x.size(); ++i) {
        peak = std::max(peak, std::fabs(x[i]));
    }
    int nearTop = 0;
    for (size_t i = x.size() / 2; i < x.size(); ++i) {
        // A sine spends about 13% of its time above 0.98 of its peak. The same wave clipped flat
        // at the ceiling would spend over 80% there, so the 0.2 limit separates the two.
        nearTop += std::fabs(x[i]) > 0.98f * peak ? 1 : 0;
    }
    EXPECT_LE(peak, 0.98f);
    EXPECT_GT(peak, 0.5f);
    EXPECT_LT(static_cast<double>(nearTop) / static_cast<double>(x.size() / 2), 0.2);
}

TEST(PeakLimiterTest, ClampsAFullScaleSquareWave) {
    PeakLimiter unit = MakeUnit();
    std::vector<float> x(20000);
    for (size_t i = 0; i < x.size(); ++i) {
        // The sign flips every 50 samples, so the level stays at 2.0 and the limiter gets no quiet
        // stretch to recover in.
        x[i] = (i / 50) % 2 == 0 ? 2.0f : -2.0f;
    }
    unit.process(x.data(), static_cast<int>(x.size()));
    float peak = 0.0f;
    for (float v : x) {
        peak = std::max(peak, std::fabs(v));
    }
    EXPECT_LE(peak, 0.98f);
    EXPECT_GT(peak, 0.5f);
}

TEST(PeakLimiterTest, AcceptsOnlyRatesUpToItsConstructionRate) {
    PeakLimiter unit = MakeUnit();
    // A refused rate must leave the unit as it was, hence the unchanged 882 below. Half the rate
    // is accepted and halves the look-ahead to 441.
    EXPECT_EQ(unit.setSampleRate(48000), PeakLimiter::kRefused);
    EXPECT_EQ(unit.attackFrames(), 882);
    EXPECT_EQ(unit.setSampleRate(22050), 0);
    EXPECT_EQ(unit.attackFrames(), 441);
}

class PeakLimiterNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hooks point into this fixture, so TearDown has to empty them before its members are
        // destroyed.
        audio::hooks::position = [this](double s) {
            reported = s;
            ++positionCalls;
        };
        audio::hooks::level = [this](int, float, float) { ++levelCalls; };
        node.setSampleRate(44100);
        node.prepareToPlay(44100, 512);
    }
    void TearDown() override {
        audio::hooks::position = nullptr;
        audio::hooks::level = nullptr;
    }
    void Play(juce::AudioBuffer<float>& block) {
        juce::MidiBuffer midi;
        node.processBlock(block, midi);
    }

    audio::PeakLimiterNode node;
    // -1 marks that nothing was reported, since 0.0 is a real position: the first playing block's.
    std::atomic<double> reported{-1.0};
    std::atomic<int> positionCalls{0};
    std::atomic<int> levelCalls{0};
};

TEST_F(PeakLimiterNodeTest, ReportsTheBlockStartAndAdvancesWhilePlaying) {
    juce::AudioBuffer<float> block(2, 512);
    block.clear();
    Play(block);
    EXPECT_EQ(positionCalls, 0);  // stopped: no position, but the meter still reports
    EXPECT_EQ(levelCalls, 1);
    EXPECT_EQ(node.getPosition(), 0);
    node.start();
    Play(block);
    // The hook gets the time at which the block starts, while getPosition has already moved past
    // its end.
    EXPECT_EQ(reported, 0.0);
    EXPECT_EQ(node.getPosition(), 512);
    Play(block);
    EXPECT_DOUBLE_EQ(reported, 512.0 / 44100.0);
    EXPECT_DOUBLE_EQ(node.getPositionSeconds(), 1024.0 / 44100.0);
}

TEST_F(PeakLimiterNodeTest, DisabledPassesTheBlockUnchanged) {
    juce::AudioBuffer<float> block(2, 512);
    for (int i = 0; i < 512; ++i) {
        block.setSample(0, i, 1.5f);
        block.setSample(1, i, -0.25f);
    }
    Play(block);
    // Over the ceiling yet unchanged, and at index 0, so a disabled node adds neither limiting nor
    // delay.
    EXPECT_FLOAT_EQ(block.getSample(0, 0), 1.5f);
    EXPECT_FLOAT_EQ(block.getSample(1, 511), -0.25f);
}

TEST_F(PeakLimiterNodeTest, KeepsATwelveDecibelSineUnderTheCeilingWithoutAllocating) {
    node.setEnabled(true);
    float peak = 0.0f;
    juce::AudioBuffer<float> block(2, 512);
    for (int b = 0; b < 200; ++b) {
        for (int i = 0; i < 512; ++i) {
            // b * 512 + i keeps the sine's phase running across blocks; restarting it in each
            // block would add jumps to the signal.
            const auto v = static_cast<float>(3.98 * std::sin(2.0 * M_PI * 440.0 * (b * 512 + i) / 44100.0));
            block.setSample(0, i, v);
            block.setSample(1, i, -v);
        }
        // Opened after the block is filled, so only Play is counted, including the empty
        // MidiBuffer it builds.
        audio::test::RealtimeScope scope;
        Play(block);
        ASSERT_EQ(scope.Counts().allocations, 0);
        ASSERT_EQ(scope.Counts().blockingLocks, 0);
        peak = std::max(peak, block.getMagnitude(0, 512));
    }
    EXPECT_LE(peak, audio::PeakLimiterNode::kCeiling);
    EXPECT_GT(peak, 0.9f);
}

}  // namespace
