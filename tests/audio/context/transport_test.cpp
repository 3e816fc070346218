// Transport, metronome and tempo: positions move together, reports follow the device's blocks,
// and graph calls are kept to the engine thread.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "audio/nodes/ai_singer_node.h"
#include "audio/nodes/metronome_node.h"
#include "audio/nodes/mixer.h"
#include "audio/nodes/piano_node.h"
#include "audio/support/engine_fixture.h"
#include "audio/support/log_capture.h"

namespace audio::test {
namespace {

using NodeID = juce::AudioProcessorGraph::NodeID;


class TransportTest : public ScriptedEngineTest {
protected:
    void TearDown() override {
        // The tests hand this hook lambdas that capture their local variables by reference. Those
        // locals are gone when TearDown runs, so the hook is cleared before the base class takes
        // the engine down.
        hooks::position = nullptr;
        ScriptedEngineTest::TearDown();
    }
};

TEST_F(TransportTest, SeekMovesEveryNodeAndPositionsAreReportedOnlyWhilePlaying) {
    ASSERT_EQ(rate, 48000);
    const int a = sdk::addTrack(0);
    const int b = sdk::addTrack(0);
    // 2.5 s at 48000 Hz is sample 120000, which both singer heads and the metronome must show
    // while the transport is still stopped.
    sdk::seek(2.5);
    for (int id : {a, b}) {
        ASSERT_NE(SingerHead(context, id), nullptr);
        EXPECT_EQ(SingerHead(context, id)->getPosition(), 120000);
    }
    EXPECT_EQ(context->getMetronome()->getPosition(), 120000);
    EXPECT_DOUBLE_EQ(context->getCurrentTime(), 2.5);

    std::vector<double> reports;
    hooks::position = [&](double seconds) { reports.push_back(seconds); };
    // A block processed while stopped must neither report a position nor move it: the first report
    // below is still exactly 2.5 s.
    script->Process(512);
    EXPECT_TRUE(reports.empty());

    sdk::startBeat();
    EXPECT_TRUE(sdk::isPlaying());
    for (int i = 0; i < 3; ++i) {
        script->Process(512);
    }
    ASSERT_EQ(reports.size(), 3u);
    for (size_t i = 0; i < reports.size(); ++i) {
        // A report carries the time at which its block starts, not where it ends: 2.5, then about
        // 2.510667, then about 2.521333 s.
        EXPECT_DOUBLE_EQ(reports[i], 2.5 + 512.0 * static_cast<double>(i) / 48000.0);
    }
    // The nodes stand at the end of the third block, sample 121536, one block past the last
    // reported time.
    EXPECT_EQ(SingerHead(context, a)->getPosition(), 120000 + 3 * 512);
    EXPECT_EQ(context->getMetronome()->getPosition(), 120000 + 3 * 512);

    sdk::stopBeat();
    script->Process(512);
    EXPECT_EQ(reports.size(), 3u);
    EXPECT_FALSE(sdk::isPlaying());
}

TEST_F(TransportTest, DeviceBlocksOfAnyLengthKeepTheTimelineWhole) {
    sdk::startBeat();
    int played = 0;
    // These lengths add up to 4243 samples. Eight blocks of 512 give 4096, too few, so nine are
    // rendered: 4608, which is 365 ahead and inside the bounds below.
    for (int n : {512, 100, 1000, 64, 512, 2048, 7}) {
        script->Process(n);
        played += n;
    }
    // The graph runs whole blocks of the device's size; what the device has not taken yet is
    // at most one block ahead.
    const double rendered = context->getCurrentTime() * 48000.0;
    EXPECT_GE(rendered, played);
    EXPECT_LT(rendered, played + 512);
}

TEST_F(EngineTest, StopBeforeStartAndPlayingWhileDetached) {
    EXPECT_FALSE(sdk::stop());
    const int id = sdk::addTrack(0);
    // Playing can be switched on before the device is started; the flag does not wait for start().
    sdk::startBeat();
    EXPECT_TRUE(sdk::isPlaying());
    ASSERT_TRUE(sdk::start());
    ASSERT_TRUE(sdk::stop());
    EXPECT_FALSE(sdk::isPlaying());
    // stop() ends playing as the SDK reports it but leaves the singer head's own flag set, so the
    // two may differ while the device is detached.
    EXPECT_TRUE(SingerHead(context, id)->isPlaying());
}

TEST_F(EngineTest, SongTemposAreLoggedInOneLine) {
    LogCapture log;
    sdk::SetSongTempos({{0.0, 120.0}, {10.5, 90.0}});
    // Times and tempos are both printed with six decimals, the pairs in the order given.
    EXPECT_TRUE(log.ContainsLine(
        "audio::AudioContext::SetSongTempos: [0.000000, 120.000000], [10.500000, 90.000000]"));
}

TEST_F(EngineTest, MetronomeSwitchAlignsToTheCurrentTime) {
    auto* metronome = context->getMetronome();
    sdk::SetSongTempos({{0.0, 120.0}});
    sdk::seek(3.0);
    // Moves the metronome alone back to 0 while the engine stays at 3 s. Without this step the
    // sdk::seek above would already have put it in place, and the check would prove nothing about
    // startMetronome().
    metronome->seek(0.0);
    sdk::startMetronome();
    EXPECT_TRUE(metronome->isEnabled());
    // Positions count samples at the node's own rate, so 3 s is 144000 if that rate is 48000.
    EXPECT_EQ(metronome->getPosition(), 3 * metronome->getNodeSampleRate());
    sdk::stopMetronome();
    EXPECT_FALSE(metronome->isEnabled());
}

TEST_F(EngineTest, MetronomeAndPianoFeedTheMasterMixer) {
    auto& graph = context->getGraph();
    const auto metronome = context->getMetronome()->getNodeId();
    const auto piano = context->getPiano()->getNodeId();
    // (source node, source channel) -> master-mixer input
    const std::vector<std::tuple<int, int, int>> expected{
        {metronome, 0, 19}, {metronome, 1, 18}, {piano, 0, 17}, {piano, 1, 16}};
    // Set by the first matching connection; later matches must end at the same node, so the four
    // inputs are shown to belong to one mixer.
    juce::AudioProcessorGraph::Node* master = nullptr;
    for (const auto& [node, channel, input] : expected) {
        bool found = false;
        for (const auto& c : graph.getConnections()) {
            // The source and the input number pick the connection; the kind of destination is
            // checked afterwards, so a link into something other than a Mixer fails the test
            // instead of being skipped.
            if (static_cast<int>(c.source.nodeID.uid) == node && c.source.channelIndex == channel &&
                c.destination.channelIndex == input) {
                auto* destination = graph.getNodeForId(c.destination.nodeID);
                EXPECT_NE(dynamic_cast<Mixer*>(destination->getProcessor()), nullptr);
                EXPECT_TRUE(master == nullptr || master == destination);
                master = destination;
                found = true;
            }
        }
        EXPECT_TRUE(found) << node << ":" << channel << " -> " << input;
    }
    ASSERT_NE(master, nullptr);
    // It is the master mixer: the one whose output feeds the master chain, not a track's.
    EXPECT_TRUE(graph.isAnInputTo(*master, *graph.getNodeForId(NodeID{static_cast<juce::uint32>(sdk::getMasterNodeId())})));
}

TEST_F(EngineTest, GraphCallsFromAnotherThreadAreRefusedWithALogLine) {
    LogCapture log;
    const int kept = sdk::addTrack(0);
    ASSERT_GE(kept, 0);
    // Both results start at values a refusal does not return, so -1 and false below must come from
    // the calls themselves.
    int added = 0;
    bool removed = true;
    std::thread other([&] {
        added = sdk::addTrack(0);
        removed = sdk::removeTrack(kept);
    });
    // The thread writes to locals of this test, so it has to finish before they are read.
    other.join();
    EXPECT_EQ(added, -1);
    EXPECT_FALSE(removed);
    EXPECT_TRUE(log.Contains("audio::AudioContext::addTrack refused"));
    EXPECT_TRUE(log.Contains("audio::AudioContext::removeTrack refused"));
    // On the engine thread the same calls take effect.
    EXPECT_NE(SingerHead(context, kept), nullptr);
    EXPECT_TRUE(sdk::removeTrack(kept));
    EXPECT_EQ(SingerHead(context, kept), nullptr);
}

}  // namespace
}  // namespace audio::test
