/*
 * Checks two sides of the audio engine through the flat calls of audio::sdk: how tracks are wired
 * into the processor graph, and what samples come out of it. The graph tests add and remove
 * tracks, then read the wiring back from the graph's nodes and connections instead of trusting the
 * returned ids. The render tests build a track, a pattern on it and a fragment in the pattern,
 * start the transport and pull blocks by hand with Render, so the transport position follows from
 * the number of frames rendered. Expected samples are the fragment's constant value times the
 * gains on its way.
 */
#include "audio/context/audio_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "audio/nodes/gain_node.h"
#include "audio/nodes/mixer.h"
#include "audio/nodes/panorama_node.h"
#include "audio/nodes/peak_limiter_node.h"
#include "audio/nodes/reverb_bus_node.h"
#include "audio/support/engine_fixture.h"
#include "audio/support/fragments.h"
#include "audio/support/log_capture.h"

namespace {

using audio::test::Constant;
using audio::test::EngineTest;
using audio::test::MakeFragment;
using juce::AudioProcessorGraph;

// Helpers that turn graph connections into slot numbers. MasterMixer finds the end of the chain,
// SubMixerIndex places a mixer relative to it, and SlotsOf combines that with the input channel a
// track arrives on.
class GraphTest : public EngineTest {
protected:
    AudioProcessorGraph& Graph() { return context->getGraph(); }

    template <typename T>
    T* As(int id) {
        return As<T>(AudioProcessorGraph::NodeID{static_cast<juce::uint32>(id)});
    }
    template <typename T>
    T* As(AudioProcessorGraph::NodeID id) {
        // A missing node and a node of another kind both give null, so callers can probe ids of
        // unknown kind. An id of -1 becomes a huge unsigned value and is simply not found.
        auto* node = Graph().getNodeForId(id);
        return node != nullptr ? dynamic_cast<T*>(node->getProcessor()) : nullptr;
    }

    // The master mixer feeds the master chain (the shared reverbs, then the master gain); the
    // sub-mixers feed it.
    AudioProcessorGraph::NodeID MasterMixer() {
        for (const auto& c : Graph().getConnections()) {
            // A sub-mixer's outputs go to another mixer, so a mixer wired straight into the reverb
            // bus can only be the master one.
            if (As<audio::Mixer>(c.source.nodeID) != nullptr &&
                As<audio::ReverbBusNode>(c.destination.nodeID) != nullptr) {
                return c.source.nodeID;
            }
        }
        return {};
    }

    // Master mixer input that a sub-mixer's left output feeds, / 2: the sub-mixer's index.
    int SubMixerIndex(AudioProcessorGraph::NodeID mixer) {
        for (const auto& c : Graph().getConnections()) {
            if (c.source.nodeID == mixer && c.source.channelIndex == 0 && c.destination.nodeID == MasterMixer()) {
                // Left outputs land on even master inputs: input 2 gives index 1, input 16 gives
                // index 8.
                return c.destination.channelIndex / 2;
            }
        }
        // Also the answer for the master mixer itself, which does not feed its own input.
        return -1;
    }

    // The two mixer slots a track's panorama node feeds, read back from the graph.
    std::pair<int, int> SlotsOf(int trackId) {
        std::pair<int, int> slot_pair{-1, -1};
        for (const auto& c : Graph().getConnections()) {
            auto* pan = As<audio::PanoramaNode>(c.source.nodeID);
            // Panorama nodes have node ids of their own, so the owner is matched by the track id
            // they carry.
            if (pan == nullptr || pan->getTrackId() != trackId || As<audio::Mixer>(c.destination.nodeID) == nullptr) {
                continue;
            }
            // A sub-mixer has 20 inputs, ten stereo tracks. Sub-mixer 1, input 0 is slot 20;
            // sub-mixer 8, input 1 is slot 161.
            const int slot = 20 * SubMixerIndex(c.destination.nodeID) + c.destination.channelIndex;
            (c.source.channelIndex == 0 ? slot_pair.first : slot_pair.second) = slot;
        }
        // Stays at -1, -1 when the track feeds no mixer.
        return slot_pair;
    }

    int MixerCount() {
        int n = 0;
        for (auto* node : Graph().getNodes()) {
            n += dynamic_cast<audio::Mixer*>(node->getProcessor()) != nullptr ? 1 : 0;
        }
        return n;
    }
};

TEST_F(GraphTest, BuildsTheMasterChainOnTheNullDevice) {
    EXPECT_EQ(context->getCurrentOutputAudioDeviceName(), "Null output");
    EXPECT_TRUE(rate == 44100 || rate == 48000);
    EXPECT_EQ(MixerCount(), 2);  // master mixer and sub-mixer 0
    EXPECT_NE(As<audio::PeakLimiterNode>(audio::sdk::getMasterNodeId()), nullptr);
}

TEST_F(GraphTest, TracksTakeTheLowestFreePairOfSlots) {
    std::vector<int> ids;
    for (int i = 0; i < 11; ++i) {
        ids.push_back(audio::sdk::addTrack(0));
        ASSERT_GE(ids.back(), 0);
    }
    EXPECT_EQ(SlotsOf(ids[0]), std::make_pair(0, 1));
    EXPECT_EQ(SlotsOf(ids[9]), std::make_pair(18, 19));
    // The eleventh made sub-mixer 1, which feeds master inputs 2 and 3.
    EXPECT_EQ(SlotsOf(ids[10]), std::make_pair(20, 21));
    EXPECT_EQ(MixerCount(), 3);

    // Slots 0 to 21 are taken by now. Freeing the first pair must bring the next track back to 0
    // and 1 rather than on to 22 and 23.
    ASSERT_TRUE(audio::sdk::removeTrack(ids[0]));
    const int again = audio::sdk::addTrack(0);
    EXPECT_EQ(SlotsOf(again), std::make_pair(0, 1));
    EXPECT_EQ(MixerCount(), 3);  // sub-mixers stay
}

// Ninety stereo tracks fill nine sub-mixers of 20 inputs, slots 0 to 179, so the next one finds no
// pair.
TEST_F(GraphTest, TheNinetyFirstTrackFailsAndLeavesTheGraphAlone) {
    std::vector<int> ids;
    for (int i = 0; i < 90; ++i) {
        ids.push_back(audio::sdk::addTrack(0));
        ASSERT_GE(ids.back(), 0) << i;
    }
    // The 81st shares master inputs 16 and 17 (the piano's) through sub-mixer 8.
    EXPECT_EQ(SlotsOf(ids[80]), std::make_pair(160, 161));
    // Counted before the refused call, so that a node or connection left behind by it would show.
    const int nodes = Graph().getNodes().size();
    const auto connections = Graph().getConnections().size();
    audio::test::LogCapture log;
    EXPECT_EQ(audio::sdk::addTrack(0), -1);
    EXPECT_TRUE(log.Contains("Can not get mixer channels, add track failed"));
    EXPECT_EQ(Graph().getNodes().size(), nodes);
    EXPECT_EQ(Graph().getConnections().size(), connections);
}

TEST_F(GraphTest, UnknownTrackTypesTakeNoSlot) {
    EXPECT_EQ(audio::sdk::addTrack(7), -1);
    // The first pair is still free, which shows that the refused track did not keep it.
    const int id = audio::sdk::addTrack(0);
    EXPECT_EQ(SlotsOf(id), std::make_pair(0, 1));
}

TEST_F(GraphTest, RemovingAnythingButATrackFails) {
    audio::test::LogCapture log;
    // The master node does exist, so this refusal is about its kind; 9999 and -1 name no node at
    // all.
    EXPECT_FALSE(audio::sdk::removeTrack(audio::sdk::getMasterNodeId()));
    EXPECT_TRUE(log.Contains("failed"));
    EXPECT_FALSE(audio::sdk::removeTrack(9999));
    EXPECT_TRUE(log.Contains("Can not found node 9999 in audio graph"));
    EXPECT_FALSE(audio::sdk::removeTrack(-1));
}

// Fault fixed: an id naming a node of another kind (the limiter, a panorama node) was cast to a
// singing node; it is now "not found".
TEST_F(GraphTest, IdsOfOtherNodeKindsAreNotFound) {
    const int track = audio::sdk::addTrack(0);
    const int64_t pattern = audio::sdk::addAISingerPattern(track, 0, 1, 0, 1);
    ASSERT_GT(pattern, 0);
    const int master = audio::sdk::getMasterNodeId();
    const int reverb = track + 1;  // the chain's second node
    // With no slots found the id is -1, the lookup below gives null and the test stops there
    // instead of trying a wrong id.
    const int panorama = SlotsOf(track).first >= 0 ? track + 2 : -1;  // and its third
    ASSERT_NE(As<audio::PanoramaNode>(panorama), nullptr);
    for (int id : {master, reverb, panorama}) {
        EXPECT_EQ(audio::sdk::addAISingerPattern(id, 0, 1, 0, 1), -1) << id;
        // The pattern id is a real one from the singing track, so the refusal can only come from
        // the node id.
        EXPECT_EQ(audio::sdk::addFragment(id, pattern, MakeFragment(Constant(100, 0.5f), rate, 0.0)), -1) << id;
        EXPECT_FALSE(audio::sdk::removeAISingerPattern(id, pattern)) << id;
        EXPECT_FALSE(audio::sdk::setAISingerPatternRange(id, pattern, 0, 1, 0, 1)) << id;
        // Nothing is returned to compare here; the check is that these calls get through on a node
        // of the wrong kind.
        audio::sdk::setAISingerTrackVolume(id, 0.5f);
        audio::sdk::setAISingerPanorama(id, 3.0f);
        audio::sdk::setAISingerSourceVolume(id, 0.5f);
        audio::sdk::SetVolumeCurve(id, pattern, 0, {0.5f});
        audio::sdk::MuteAISingerPattern(id, pattern, true);
    }
    // A track id of -1 is answered with 0, unlike the -1 given for existing nodes of another kind.
    EXPECT_EQ(audio::sdk::addAISingerPattern(-1, 0, 1, 0, 1), 0);
}

class RenderTest : public EngineTest {};

TEST_F(RenderTest, PlacesTheFragmentAtItsSampleWithPanAndGain) {
    Prepare(512);
    const int track = audio::sdk::addTrack(0);
    // Pattern from 0.5 s; the fragment 0.25 s into it, so at 0.75 s on the timeline.
    const int64_t pattern = audio::sdk::addAISingerPattern(track, 0.5, 2.0, 0.5, 2.0);
    ASSERT_GT(audio::sdk::addFragment(track, pattern, MakeFragment(Constant(1000, 0.5f), rate, 0.25)), 0);
    audio::sdk::setAISingerPanorama(track, 5.0f);   // left x 0.5
    audio::sdk::setAISingerTrackVolume(track, 0.8f);
    context->seek(0.5);
    context->startBeat();

    // At 48000 Hz the transport starts at sample 24000 and the fragment at 36000. Rendering at
    // least 14000 frames takes 28 blocks, 14336 frames, which covers the silence before the
    // fragment, its 1000 samples and silence after it.
    const int start = static_cast<int>(0.5 * rate);
    const int at = static_cast<int>(0.75 * rate);
    std::vector<float> left, right;
    while (static_cast<int>(left.size()) < at - start + 2000) {
        const auto out = Render(512);
        left.insert(left.end(), out.getReadPointer(0), out.getReadPointer(0) + 512);
        right.insert(right.end(), out.getReadPointer(1), out.getReadPointer(1) + 512);
    }
    for (size_t i = 0; i < left.size(); ++i) {
        const int t = start + static_cast<int>(i);
        const bool inside = t >= at && t < at + 1000;
        // Left is 0.5 x 0.8 x 0.5 = 0.2 and right 0.5 x 0.8 = 0.4. The fragment begins 0.25 s into
        // the pattern, well past the fade-in, so even its first sample has the full value.
        ASSERT_FLOAT_EQ(left[i], inside ? 0.5f * 0.4f : 0.0f) << t;
        ASSERT_FLOAT_EQ(right[i], inside ? 0.5f * 0.8f : 0.0f) << t;
    }
    EXPECT_NEAR(context->getCurrentTime(), 0.5 + static_cast<double>(left.size()) / rate, 1e-9);
}

TEST_F(RenderTest, MutedTrackAndMasterVolumeShapeTheMix) {
    Prepare(256);
    const int track = audio::sdk::addTrack(0);
    const int64_t pattern = audio::sdk::addAISingerPattern(track, 0, 1, 0, 1);
    audio::sdk::addFragment(track, pattern, MakeFragment(Constant(1000, 0.5f), rate, 0.0));
    context->startBeat();
    audio::sdk::setMasterVolume(0.5f);
    Render(256);  // the pattern's first 5 ms fade in
    // Sample 356 of the fragment: 0.5 x the master's 0.5.
    EXPECT_FLOAT_EQ(Render(256).getSample(0, 100), 0.25f);
    audio::sdk::setTrackMute(track, true);
    // This block covers samples 512 to 767 of a 1000-sample fragment, so the silence comes from
    // the mute and not from the fragment's end.
    EXPECT_EQ(Render(256).getMagnitude(0, 256), 0.0f);
}

TEST_F(RenderTest, LimiterHoldsATwelveDecibelMixUnderItsCeiling) {
    Prepare(512);
    const int track = audio::sdk::addTrack(0);
    const int64_t pattern = audio::sdk::addAISingerPattern(track, 0, 2, 0, 2);
    audio::sdk::addFragment(track, pattern, MakeFragment(audio::test::Sine(rate, rate, 330.0, 1.0f), rate, 0.0));
    audio::sdk::setAISingerTrackVolume(track, 2.0f);  // +6 dB
    audio::sdk::setMasterVolume(2.0f);                // +6 dB
    audio::sdk::setPeakLimiterEnabled(true);
    context->startBeat();
    float peak = 0.0f;
    // Whole blocks only: 93 at 48000 Hz, 47616 frames, which stays inside the one-second fragment.
    for (int b = 0; b < rate / 512; ++b) {
        const auto out = Render(512);
        peak = std::max({peak, out.getMagnitude(0, 0, 512), out.getMagnitude(1, 0, 512)});
    }
    EXPECT_LE(peak, 0.98f);
    // The two gains of 2 raise the full-scale sine to 4. The lower bound makes sure the limiter
    // holds the mix near its ceiling instead of passing the test with silence or a much too quiet
    // signal.
    EXPECT_GT(peak, 0.9f);
}

// A track made through the flat calls sounds in the very next block: the graph is rebuilt on the
// spot, without JUCE's message loop.
TEST_F(RenderTest, TrackAddedThroughTheFlatCallsIsAudibleInTheNextBlock) {
    Prepare(512);
    context->startBeat();
    // Eight blocks move the transport to 8 x 512 = 4096 before the track exists.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(Render(512).getMagnitude(0, 512), 0.0f);
    }
    const int track = audio::sdk::addTrack(0);
    const int64_t pattern = audio::sdk::addAISingerPattern(track, 0, 10, 0, 10);
    audio::sdk::addFragment(track, pattern, MakeFragment(Constant(static_cast<size_t>(rate), 0.5f), rate, 0.0));
    const auto next = Render(512);
    // The pattern began at 0, so its fade-in is already behind the transport and the very first
    // sample is at full level.
    EXPECT_FLOAT_EQ(next.getSample(0, 0), 0.5f);  // joined at the transport's position, 4096
    EXPECT_FLOAT_EQ(next.getSample(1, 511), 0.5f);

    ASSERT_TRUE(audio::sdk::removeTrack(track));
    EXPECT_EQ(Render(512).getMagnitude(0, 512), 0.0f);
}

TEST_F(RenderTest, ClearFragmentsReachesEverySingingTrackOnlyForNegativeIds) {
    Prepare(512);
    const int a = audio::sdk::addTrack(0);
    const int b = audio::sdk::addTrack(0);
    for (int t : {a, b}) {
        const int64_t p = audio::sdk::addAISingerPattern(t, 0, 1, 0, 1);
        audio::sdk::addFragment(t, p, MakeFragment(Constant(static_cast<size_t>(rate), 0.25f), rate, 0.0));
    }
    // Half a second in, past the fade-ins and with enough of the one-second fragments left for all
    // three blocks below.
    context->seek(0.5);
    context->startBeat();
    // Both tracks add up: 0.25 + 0.25. A drop to 0.25 after the next call would mean that one
    // track had been cleared.
    EXPECT_FLOAT_EQ(Render(512).getSample(0, 0), 0.5f);
    audio::sdk::clearFragments(a, 0);
    EXPECT_FLOAT_EQ(Render(512).getSample(0, 0), 0.5f);
    audio::sdk::clearFragments(-1, -1);
    EXPECT_EQ(Render(512).getMagnitude(0, 512), 0.0f);
}

}  // namespace
