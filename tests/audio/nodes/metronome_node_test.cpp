/*
 * Renders blocks from the metronome and works out from the samples alone where clicks start and
 * whether they are accented. A click begins on a block boundary, at the first block that starts at
 * or after the beat, so expected positions depend on the block size as well as the tempo. The
 * other tests cover the fade, what stopped, switched-off and list-less nodes do to the block and
 * the position, and replacing the lists while another thread renders.
 */
#include "audio/nodes/metronome_node.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "audio/support/realtime_guard.h"

namespace {

using audio::MetronomeNode;
using audio::TempoList;
using audio::TimeSignatureList;

constexpr int kMetronomeRate = 44100;

struct Click {
    int64_t start;  // the triggering block's first sample
    bool accent;
    bool operator==(const Click&) const = default;
};

// Lives in the same namespace as Click so that GoogleTest finds it and prints readable positions
// when the lists differ.
std::ostream& operator<<(std::ostream& out, const Click& c) {
    return out << "{" << c.start << (c.accent ? ", accent}" : "}");
}

// Plays `blocks` blocks from `from` and lists the blocks that start a click at full level.
std::vector<Click> Clicks(MetronomeNode& node, int from, int blockSize, int blocks) {
    node.setPosition(from);
    node.start();
    node.setEnabled(true);
    juce::MidiBuffer midi;
    std::vector<Click> clicks;
    juce::AudioBuffer<float> block(2, blockSize);
    for (int b = 0; b < blocks; ++b) {
        // Has to be read before the block is processed, because processing moves the position on
        // by blockSize.
        const int at = node.getPosition();
        node.processBlock(block, midi);
        EXPECT_EQ(node.getPosition(), at + blockSize);
        // The comparison is exact on purpose: the block after a click starts can open within 0.01
        // of full level, and a tolerance would count that fade as a second click.
        if (std::abs(block.getSample(0, 0)) < MetronomeNode::kAmplitude) {
            continue;  // silent or a decaying click
        }
        int changes = 0;
        for (int i = 1; i < blockSize; ++i) {
            changes += (block.getSample(0, i - 1) < 0.0f) != (block.getSample(0, i) < 0.0f) ? 1 : 0;
            EXPECT_FLOAT_EQ(block.getSample(1, i), block.getSample(0, i));
        }
        // A square wave changes sign twice per period.
        const double frequency = changes / 2.0 * kMetronomeRate / blockSize;
        // 1200 Hz lies midway between the plain 800 Hz and the accented 1600 Hz. In a 441-frame
        // block one sign change is worth 50 Hz, so the margin of 120 absorbs periods cut off at
        // the block edges.
        const bool accent = frequency > 1200.0;
        EXPECT_NEAR(frequency, accent ? 1600.0 : 800.0, 120.0);
        clicks.push_back({at, accent});
    }
    return clicks;
}

TEST(MetronomeNodeTest, ClicksOnTheBeatsAndAccentsTheFirstOfEachBar) {
    // At 120 bpm a beat is 22050 samples. With 512-frame blocks, block 43 starts at 22016, just
    // too early, so the click waits for block 44 at 22528; 441-frame blocks hit 22050 exactly. In
    // the tempo change, the beat from 1.0 s is half done at 1.25 s, and its other half takes 0.5 s
    // at 60 bpm, ending at 1.75 s, sample 77175.
    struct Case {
        const char* name;
        TempoList tempos;
        // A signature is written as beat unit, beats per bar, start in seconds, so {8, 6, 0.0} is
        // 6/8 from the beginning.
        TimeSignatureList beats;
        int from;
        int blockSize;
        // Must be large enough for the last expected click to open a block: 601 blocks of 441 from
        // -176400 put the last one at 88200.
        int blocks;
        std::vector<Click> expected;
    };
    const std::vector<Case> cases{
        {"120 bpm 4/4, one tempo point",
         {{0.0, 120.0}},
         {{4, 4, 0.0}},
         0,
         512,
         180,
         {{0, true}, {22528, false}, {44544, false}, {66560, false}, {88576, true}}},
        {"6/8: a beat is an eighth, every sixth accented",
         {{0.0, 120.0}},
         {{8, 6, 0.0}},
         0,
         441,
         175,
         {{0, true}, {11025, false}, {22050, false}, {33075, false}, {44100, false}, {55125, false}, {66150, true}}},
        {"120 to 60 bpm at 1.25 s: the beat from 1.0 s ends at 1.75 s",
         {{0.0, 120.0}, {1.25, 60.0}},
         {{4, 4, 0.0}},
         0,
         441,
         300,
         {{0, true}, {22050, false}, {44100, false}, {77175, false}, {121275, true}}},
        {"count-in: two bars before 0 s",
         {{0.0, 120.0}},
         {{4, 4, 0.0}},
         -4 * kMetronomeRate,
         441,
         601,
         {{-176400, true}, {-154350, false}, {-132300, false}, {-110250, false}, {-88200, true},
          {-66150, false}, {-44100, false}, {-22050, false}, {0, true}, {22050, false}, {44100, false},
          {66150, false}, {88200, true}}},
        // Fault fixed: a zero BPM or signature used to divide by zero on the audio thread.
        {"unusable points are skipped",
         {{0.0, 120.0}, {0.6, 0.0}, {0.7, -3.0}},
         {{4, 4, 0.0}, {0, 3, 0.3}, {4, 0, 0.4}},
         0,
         441,
         150,
         {{0, true}, {22050, false}, {44100, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh node for each case keeps a fading click or an old position from leaking into the
        // next.
        MetronomeNode node(kMetronomeRate);
        node.SetSongTempos(c.tempos);
        node.SetSongBeats(c.beats);
        EXPECT_EQ(Clicks(node, c.from, c.blockSize, c.blocks), c.expected);
    }
}

TEST(MetronomeNodeTest, AClickDecaysOverTwentyMilliseconds) {
    MetronomeNode node(kMetronomeRate);
    node.SetSongTempos({{0.0, 120.0}});
    node.SetSongBeats({{4, 4, 0.0}});
    node.start();
    node.setEnabled(true);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block(2, 1024);
    node.processBlock(block, midi);
    EXPECT_FLOAT_EQ(block.getMagnitude(0, 0, 1024), MetronomeNode::kAmplitude);
    node.processBlock(block, midi);
    // The triggering block holds full level and the fade begins with the block after it, so this
    // one opens just below full level and is silent from sample 882.
    EXPECT_NEAR(std::abs(block.getSample(0, 0)), MetronomeNode::kAmplitude, 0.01f);
    EXPECT_EQ(block.getMagnitude(0, 900, 124), 0.0f);  // 20 ms = 882 samples
}

TEST(MetronomeNodeTest, StoppedOffOrWithoutListsTheBlockAndPositionFollowTheRules) {
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block(2, 512);
    MetronomeNode node(kMetronomeRate);
    node.setEnabled(true);

    // Stopped: untouched block, position kept.
    block.clear();
    // A marker sample tells an untouched block from a cleared one, since both would otherwise be
    // silent.
    block.setSample(0, 3, 0.3f);
    node.SetSongTempos({{0.0, 120.0}});
    node.SetSongBeats({{4, 4, 0.0}});
    node.processBlock(block, midi);
    EXPECT_FLOAT_EQ(block.getSample(0, 3), 0.3f);
    EXPECT_EQ(node.getPosition(), 0);

    // Playing with an empty list: silence, position kept.
    node.start();
    // The marker is still in the block, so the silence below proves that the node cleared it.
    node.SetSongTempos({});
    node.processBlock(block, midi);
    EXPECT_EQ(block.getMagnitude(0, 512), 0.0f);
    EXPECT_EQ(node.getPosition(), 0);

    // Switched off while playing: silence, position moves.
    node.SetSongTempos({{0.0, 120.0}});
    node.setEnabled(false);
    block.setSample(0, 3, 0.3f);
    node.processBlock(block, midi);
    EXPECT_EQ(block.getMagnitude(0, 512), 0.0f);
    // The position keeps following the song while the clicks are off.
    EXPECT_EQ(node.getPosition(), 512);
}

TEST(MetronomeNodeTest, BlocksNeitherAllocateNorWait) {
    MetronomeNode node(kMetronomeRate);
    // The 400 blocks cover about 4.6 s, so the change at 3.0 s is crossed inside the measured
    // scope.
    node.SetSongTempos({{0.0, 120.0}, {3.0, 90.0}});
    node.SetSongBeats({{4, 4, 0.0}});
    node.start();
    node.setEnabled(true);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block(2, 512);
    audio::test::RealtimeScope scope;
    for (int i = 0; i < 400; ++i) {
        node.processBlock(block, midi);
    }
    EXPECT_EQ(scope.Counts().allocations, 0);
    EXPECT_EQ(scope.Counts().blockingLocks, 0);
}

TEST(MetronomeNodeTest, ListsChangeHandsWhileBlocksRun) {
    MetronomeNode node(kMetronomeRate);
    node.start();
    node.setEnabled(true);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block(2, 256);
        // A few blocks after the last change, so the final lists are surely taken over.
        for (int after = 0; after < 8;) {
            node.processBlock(block, midi);
            // Counts only blocks that end after done is set. The first of them may have begun
            // earlier, but the other seven start after the last change.
            after += done.load() ? 1 : 0;
        }
    });
    for (int i = 0; i < 500; ++i) {
        // Each list carries an unusable 0 bpm point at 2.0 s, so skipping is exercised during the
        // handover too. The final pass, i = 499, leaves 159 bpm, three beats to the bar, the
        // switch on and 48000 Hz.
        node.SetSongTempos({{0.0, 60.0 + i % 100}, {2.0, 0.0}});
        node.SetSongBeats({{4, 1 + i % 7, 0.0}});
        node.setEnabled(i % 3 != 0);
        node.setSampleRate(i % 2 == 0 ? 44100 : 48000);
    }
    done.store(true);
    audio.join();
    // The last lists are usable and the switch is on: the last blocks moved the position.
    EXPECT_GT(node.getPosition(), 0);
}

}  // namespace
