// Audio tracks and the singing tracks' reverb, through the flat calls on a created engine.
#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "audio/nodes/panorama_node.h"
#include "audio/nodes/preset_reverb_node.h"
#include "audio/nodes/raw_audio_node.h"
#include "audio/support/audio_files.h"
#include "audio/support/engine_fixture.h"
#include "audio/support/log_capture.h"
#include "audio/support/wav_bytes.h"

namespace {

using audio::test::EngineTest;
using audio::test::LogCapture;
using juce::AudioProcessorGraph;

// Checks that audio tracks and singing tracks get the right chains in the engine's graph, and that
// the flat sdk calls find a track, turn down wrong ids and limit values. The id from addTrack is
// also the uid of the chain's head node, so the fixture looks nodes up by that id and follows
// connections to the later ones. Tests act through sdk calls, then read a node's state, the log or
// a rendered block. Clips are WAV files written into the fixture's folder. The last test reads
// waveforms on a second thread while tracks come and go.
class AudioTracksTest : public EngineTest {
protected:
    template <typename T>
    T* As(AudioProcessorGraph::NodeID id) {
        // Null has two causes here: the node is gone from the graph, or its processor is of
        // another type.
        auto* node = context->getGraph().getNodeForId(id);
        return node != nullptr ? dynamic_cast<T*>(node->getProcessor()) : nullptr;
    }
    template <typename T>
    T* As(int id) {
        return As<T>(AudioProcessorGraph::NodeID{static_cast<juce::uint32>(id)});
    }
    /// The chain from the track's head, following channel-0 connections up to its panorama.
    std::vector<juce::String> Chain(int trackId) {
        std::vector<juce::String> names;
        AudioProcessorGraph::NodeID at{static_cast<juce::uint32>(trackId)};
        // Five steps bound the walk. A node without an outgoing channel-0 connection leaves `at`
        // unchanged, so its name repeats until the guard ends the loop, and the comparison in the
        // test fails instead of hanging. The track must exist, since its node is used unchecked.
        for (int guard = 0; guard < 5; ++guard) {
            auto* node = context->getGraph().getNodeForId(at);
            auto* processor = node->getProcessor();
            // "singer" is the fallback for any processor that is none of the three tested types,
            // not a positive match.
            names.push_back(dynamic_cast<audio::RawAudioNode*>(processor) != nullptr ? "raw"
                            : dynamic_cast<audio::PanoramaNode*>(processor) != nullptr ? "panorama"
                            : dynamic_cast<audio::PresetReverbNode*>(processor) != nullptr ? "reverb"
                                                                                         : "singer");
            if (names.back() == "panorama") {
                break;
            }
            for (const auto& c : context->getGraph().getConnections()) {
                if (c.source.nodeID == at && c.source.channelIndex == 0) {
                    at = c.destination.nodeID;
                    break;
                }
            }
        }
        return names;
    }
    // The node one hop after the track's head: the reverb on a singing track, the panorama on an
    // audio track. Null if nothing is connected on channel 0 or the node there is not a T.
    template <typename T>
    T* Second(int trackId) {
        for (const auto& c : context->getGraph().getConnections()) {
            if (c.source.nodeID.uid == static_cast<juce::uint32>(trackId) && c.source.channelIndex == 0) {
                return As<T>(c.destination.nodeID);
            }
        }
        return nullptr;
    }
    std::string Wav(const std::string& name, const std::vector<float>& samples, int channels = 1) {
        const auto bytes = audio::test::MakeWav(samples, rate, channels);
        const std::string path = folder.File(name);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the path goes to the engine.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    audio::test::TempFolder folder;
};

TEST_F(AudioTracksTest, EachKindOfTrackGetsItsChain) {
    const int singing = audio::sdk::addTrack(0);
    const int audioTrack = audio::sdk::addTrack(1);
    ASSERT_GE(singing, 0);
    ASSERT_GE(audioTrack, 0);
    EXPECT_EQ(Chain(singing), (std::vector<juce::String>{"singer", "reverb", "panorama"}));
    EXPECT_EQ(Chain(audioTrack), (std::vector<juce::String>{"raw", "panorama"}));
    EXPECT_EQ(Second<audio::PresetReverbNode>(singing)->getName(), "PresetReverb");

    ASSERT_TRUE(audio::sdk::removeTrack(audioTrack));
    EXPECT_EQ(As<audio::RawAudioNode>(audioTrack), nullptr);
    // A second audio track, so that removeAllTracks has one track of each kind to clear.
    const int again = audio::sdk::addTrack(1);
    audio::sdk::removeAllTracks();
    EXPECT_EQ(As<audio::RawAudioNode>(again), nullptr);
    EXPECT_EQ(context->getGraph().getNodeForId(AudioProcessorGraph::NodeID{static_cast<juce::uint32>(singing)}), nullptr);
}

TEST_F(AudioTracksTest, AClipPlaysThroughTheTrackToTheMasterOutput) {
    const int track = audio::sdk::addTrack(1);
    // A constant level makes the checks independent of which clip sample lands at index 10, and
    // `rate` samples give the 1.0 s expected of the duration.
    const auto clip = Wav("tone.wav", std::vector<float>(static_cast<size_t>(rate), 0.25f));
    const int64_t id = audio::sdk::addRawAudioPattern(track, 0.0, 0.0, 0.0, 0.0, clip);
    ASSERT_GT(id, 0);
    EXPECT_NEAR(audio::sdk::getRawAudioPatternRealDuration(track, id), 1.0, 1e-3);
    Prepare();
    audio::sdk::startBeat();
    const auto out = Render(block);
    // The mono clip reaches both sides at its full 0.25, so a centred panorama does not attenuate.
    EXPECT_FLOAT_EQ(out.getSample(0, 10), 0.25f);
    EXPECT_FLOAT_EQ(out.getSample(1, 10), 0.25f);

    audio::sdk::setRawAudioUserVolume(track, 0.5f);
    audio::sdk::setRawAudioPanorama(track, 10.0f);  // hard right
    const auto panned = Render(block);
    EXPECT_FLOAT_EQ(panned.getSample(0, 10), 0.0f);
    // 0.25 times the user volume 0.5 is 0.125: hard right adds no boost to the side that stays.
    EXPECT_FLOAT_EQ(panned.getSample(1, 10), 0.125f);

    audio::sdk::setTrackMute(track, true);
    // getMagnitude without a channel covers both sides, and mute must give exact silence, not just
    // a low level.
    EXPECT_EQ(Render(block).getMagnitude(0, block), 0.0f);
    audio::sdk::stopBeat();
}

TEST_F(AudioTracksTest, ClipCallsCheckTheirIds) {
    const int singing = audio::sdk::addTrack(0);
    const int track = audio::sdk::addTrack(1);
    const auto clip = Wav("c.wav", std::vector<float>(1000, 0.25f));
    LogCapture log;
    EXPECT_EQ(audio::sdk::addRawAudioPattern(-1, 0, 0, 0, 0, clip), -1);
    // The singing track exists, but its head is no raw audio node, so a live id of the wrong kind
    // is refused like -1.
    EXPECT_EQ(audio::sdk::addRawAudioPattern(singing, 0, 0, 0, 0, clip), -1);
    EXPECT_TRUE(log.Contains("Raw audio node is nullptr"));
    const int64_t id = audio::sdk::addRawAudioPattern(track, 0, 0, 0, 0, clip);
    EXPECT_FALSE(audio::sdk::removeRawAudioPattern(track, -1));
    // The clip id is valid, only on the other track: a clip is found through its own track.
    EXPECT_FALSE(audio::sdk::setRawAudioPatternRange(singing, id, 0, 1, 0, 1, true));
    EXPECT_EQ(audio::sdk::getRawAudioPatternRealDuration(track + 1000, id), 0.0);
    // Starting at -1 shows whether a failed read leaves the outputs alone, since 0 could also be a
    // written result.
    double duration = -1.0;
    int sampleRate = -1;
    EXPECT_TRUE(audio::sdk::getRawAudioPatternWaveform(track, id + 1, duration, sampleRate).empty());
    EXPECT_EQ(duration, -1.0);
    ASSERT_EQ(audio::sdk::getRawAudioPatternWaveform(track, id, duration, sampleRate).size(), 1u);
    EXPECT_EQ(sampleRate, rate);
    audio::sdk::setRawAudioUserVolume(singing, 0.5f);  // a singing track is no audio track
    EXPECT_TRUE(log.Contains("Could not found track " + std::to_string(singing)));
    EXPECT_TRUE(audio::sdk::removeRawAudioPattern(track, id));
}

TEST_F(AudioTracksTest, PitchIsHeldWithinSixSemitones) {
    const int track = audio::sdk::addTrack(1);
    const auto clip = Wav("s.wav", audio::test::Sine(static_cast<size_t>(rate / 4), rate, 440.0, 0.5f));
    const int64_t id = audio::sdk::addRawAudioPattern(track, 0, 0, 0, 0, clip);
    auto* raw = As<audio::RawAudioNode>(track);
    ASSERT_NE(raw, nullptr);
    // Pairs of asked and kept pitch: 9.5 stops at 6, -7 at -6, and 2.5 passes unchanged. These
    // values are exact as floats, so plain equality works.
    for (const auto& [asked, passed] : {std::pair{9.5f, 6.0f}, std::pair{-7.0f, -6.0f}, std::pair{2.5f, 2.5f}}) {
        audio::sdk::SetRawAudioPatternPitch(track, id, asked);
        EXPECT_EQ(raw->getPattern(id)->getPitch(), passed) << asked;
    }
}

TEST_F(AudioTracksTest, ReverbCallsReachOnlySingingTracks) {
    const int singing = audio::sdk::addTrack(0);
    const int track = audio::sdk::addTrack(1);
    auto* reverb = Second<audio::PresetReverbNode>(singing);
    ASSERT_NE(reverb, nullptr);
    LogCapture log;
    audio::sdk::setPresetReverb(singing, 2, -18.0f);
    // -18 dB as a linear gain is 10^(-18/20), about 0.1259. The log check below matches only the
    // first digits.
    EXPECT_NEAR(reverb->getWetRatio(), 0.1259, 1e-4);
    EXPECT_TRUE(log.Contains("Ratio 0.125"));
    audio::sdk::SetPresetReverbSwitch(singing, true);
    EXPECT_TRUE(reverb->isEnabled());
    // An audio track's chain has no reverb, so the switch has nothing to act on and the call only
    // logs the id.
    audio::sdk::SetPresetReverbSwitch(track, true);
    EXPECT_TRUE(log.Contains("Could not found node " + std::to_string(track)));
}

TEST_F(AudioTracksTest, ATrackAddedWhilePlayingJoinsAtTheTransportPosition) {
    Prepare();
    audio::sdk::seek(2.0);
    audio::sdk::startBeat();
    Render(block);
    const int track = audio::sdk::addTrack(1);
    auto* raw = As<audio::RawAudioNode>(track);
    EXPECT_TRUE(raw->isPlaying());
    // Seeking to 2 s puts the transport at 2 * rate samples and the rendered block adds `block`
    // more. A track that started at 0 or at the seek point would fail here.
    EXPECT_EQ(raw->getPosition(), 2 * rate + block);
    audio::sdk::stopBeat();
    EXPECT_FALSE(raw->isPlaying());
    audio::sdk::seek(1.0);
    // Seeking moves the node while stopped too: 1 s is `rate` samples.
    EXPECT_EQ(raw->getPosition(), rate);
}

}  // namespace

namespace {

// The waveform of a clip is read on a pool thread while the GUI thread may remove its track: the
// reader must keep the track's node alive for as long as it reads, whatever the order.
TEST_F(AudioTracksTest, AWaveformReadWhileItsTrackIsRemovedReadsOrFindsNothing) {
    const auto clip = Wav("r.wav", std::vector<float>(4000, 0.25f));
    // With -1 in both ids the reader finds nothing until the first round publishes a clip.
    std::atomic<int> track{-1};
    std::atomic<int64_t> pattern{-1};
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done.load()) {
            double duration = 0.0;
            int sampleRate = 0;
            // The two ids are loaded separately, so a call may pair one round's clip with another
            // round's track and has to cope with that.
            const auto waveform = audio::sdk::getRawAudioPatternWaveform(track.load(), pattern.load(), duration,
                                                                         sampleRate);
            // Empty results are expected between rounds and are not counted; only reads that found
            // a clip move the counter.
            if (!waveform.empty()) {
                reads.fetch_add(1);
            }
        }
    });
    for (int round = 0; round < 200; ++round) {
        const int id = audio::sdk::addTrack(1);
        const int64_t clip_id = audio::sdk::addRawAudioPattern(id, 0, 0, 0, 0, clip);
        ASSERT_GE(clip_id, 0);
        const int before = reads.load();
        pattern.store(clip_id);
        track.store(id);
        // Removed once the reader is reading this clip, so the removal lands amid its reads.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The time limit keeps a reader that never finds the clip from hanging the test; the check
        // after the loop then names the round.
        while (reads.load() == before && std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
        }
        EXPECT_GT(reads.load(), before) << "round " << round;
        ASSERT_TRUE(audio::sdk::removeTrack(id));
    }
    // The flag must be set before the join, or the reader never leaves its loop. The join must
    // come before the atomics it uses go out of scope.
    done.store(true);
    reader.join();
}

}  // namespace
