// The shared preset reverbs: centred tracks sending to one reverb per preset must sound as tracks
// with a reverb each (the sum of per-track reverbs, each followed by its track's panorama); a
// panned track's send reaches the reverb panned, and how far that is from a reverb panned after
// it is measured; a preset nobody sends to must cost nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "audio/nodes/panorama_node.h"
#include "audio/nodes/preset_reverb_node.h"
#include "audio/reverb/preset_reverbs.h"
#include "audio/reverb/reverb_bus.h"

namespace {

using audio::PanoramaNode;
using audio::PresetReverbNode;
using audio::ReverbBus;

constexpr int kBusBlock = 512;

// Half a second of sound, then the tails alone; each side's tail level is its largest sample
// from a second on, which the decaying tails reach at once (longer mixes measured the same).
constexpr double kSoundSeconds = 0.5;
constexpr double kTailFromSeconds = 1.0;
constexpr double kMixSeconds = 1.5;

struct TrackSetup {
    float pan;
    float volume;
    float wetDb;
    unsigned seed;
};

// Three centred tracks at three volumes and three wet levels, each with its own stereo signal:
// their sends reach one reverb at different gains.
const std::vector<TrackSetup> kCentredTracks = {{0.0f, 1.0f, -18.0f, 1}, {0.0f, 0.5f, 0.0f, 2}, {0.0f, 1.5f, -40.0f, 3}};
// A centred one, one a little left, one far right and one hard right, at one wet level.
std::vector<TrackSetup> PannedTracks(float wetDb) {
    return {{0.0f, 1.0f, wetDb, 1}, {-4.0f, 0.5f, wetDb, 2}, {7.0f, 1.5f, wetDb, 3}, {10.0f, 1.0f, wetDb, 4}};
}

/// One block of a track's input: noise bursts under a tone, different on the two sides, for the
/// first `soundSeconds`, then silence so the tails are compared too.
class Source {
public:
    Source(unsigned seed, int rate) : random_(seed), rate_(rate), hz_(110.0 * seed) {}
    void Fill(juce::AudioBuffer<float>& block, int64_t at, double soundSeconds) {
        std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
        for (int i = 0; i < block.getNumSamples(); ++i) {
            const double t = static_cast<double>(at + i) / rate_;
            const bool sounding = t < soundSeconds;
            const float tone = static_cast<float>(0.4 * std::sin(2.0 * M_PI * hz_ * t));
            block.setSample(0, i, sounding ? tone + noise(random_) : 0.0f);
            block.setSample(1, i, sounding ? 0.5f * tone + noise(random_) : 0.0f);
        }
    }

private:
    std::mt19937 random_;
    int rate_;
    double hz_;
};

/// Per-track reverbs (reference) and the shared bus, fed the same tracks block by block.
class TwoMixes {
public:
    TwoMixes(int rate, int preset, const std::vector<TrackSetup>& setups)
        : bus_(std::make_shared<ReverbBus>(rate)) {
        for (const TrackSetup& t : setups) {
            Track& track = *tracks_.emplace_back(std::make_unique<Track>(t, rate));
            for (auto* panorama : {&track.ownPanorama, &track.sendPanorama}) {
                panorama->setPan(t.pan);
                panorama->setGain(t.volume);
            }
            track.own = std::make_unique<PresetReverbNode>(rate);
            track.send = std::make_unique<PresetReverbNode>(rate, bus_, &track.sendPanorama);
            for (auto* reverb : {track.own.get(), track.send.get()}) {
                reverb->prepareToPlay(rate, kBusBlock);
                reverb->setEnabled(true);
                reverb->setPreset(preset, t.wetDb);
            }
        }
    }

    /// Renders the next block of both mixes.
    void Next(double soundSeconds, juce::AudioBuffer<float>& own, juce::AudioBuffer<float>& shared) {
        own.clear();
        shared.clear();
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> input(2, kBusBlock), block(2, kBusBlock);
        for (auto& each : tracks_) {
            Track& track = *each;
            track.source.Fill(input, at_, soundSeconds);
            block.makeCopyOf(input);
            track.own->processBlock(block, midi);
            track.ownPanorama.processBlock(block, midi);
            Add(own, block);
            block.makeCopyOf(input);
            track.send->processBlock(block, midi);
            track.sendPanorama.processBlock(block, midi);
            Add(shared, block);
        }
        // As the bus node after the master mixer.
        bus_->render(shared.getWritePointer(0), shared.getWritePointer(1), kBusBlock);
        at_ += kBusBlock;
    }

private:
    struct Track {
        Track(const TrackSetup& setup, int rate) : source(setup.seed, rate) {}
        Source source;
        PanoramaNode ownPanorama, sendPanorama;
        std::unique_ptr<PresetReverbNode> own, send;
    };
    static void Add(juce::AudioBuffer<float>& sum, const juce::AudioBuffer<float>& block) {
        for (int c = 0; c < 2; ++c) {
            sum.addFrom(c, 0, block, c, 0, kBusBlock);
        }
    }

    std::shared_ptr<ReverbBus> bus_;
    std::vector<std::unique_ptr<Track>> tracks_;
    int64_t at_ = 0;
};

/// A preset at a rate; its panned tracks send at `pannedWetDb`.
struct BusCase {
    int preset;
    int rate;
    float pannedWetDb;
};

/// Worst difference between the two mixes over the sound and the tails, in dB below the per-track
/// mix's peak, and the wet level each side of the per-track mix reaches once only the tails are
/// left.
struct MixDifference {
    double peak = 0.0;
    double worstDb = 0.0;
    std::array<double, 2> ownTail{};     // per side, largest sample from kTailFromSeconds on
    std::array<double, 2> sharedTail{};
};

MixDifference CompareMixes(const BusCase& c, const std::vector<TrackSetup>& tracks) {
    TwoMixes mixes(c.rate, c.preset, tracks);
    juce::AudioBuffer<float> own(2, kBusBlock), shared(2, kBusBlock);
    MixDifference d;
    double worst = 0.0;
    const int blocks = static_cast<int>(kMixSeconds * c.rate / kBusBlock);
    for (int b = 0; b < blocks; ++b) {
        mixes.Next(kSoundSeconds, own, shared);
        for (int ch = 0; ch < 2; ++ch) {
            const float* o = own.getReadPointer(ch);
            const float* s = shared.getReadPointer(ch);
            for (int i = 0; i < kBusBlock; ++i) {
                d.peak = std::max(d.peak, std::fabs(static_cast<double>(o[i])));
                worst = std::max(worst, std::fabs(static_cast<double>(o[i]) - s[i]));
            }
            if (b * kBusBlock > kTailFromSeconds * c.rate) {  // only the reverbs' tails are left
                const auto at = static_cast<size_t>(ch);
                d.ownTail[at] = std::max(d.ownTail[at], static_cast<double>(own.getMagnitude(ch, 0, kBusBlock)));
                d.sharedTail[at] = std::max(d.sharedTail[at], static_cast<double>(shared.getMagnitude(ch, 0, kBusBlock)));
            }
        }
    }
    d.worstDb = 20.0 * std::log10(worst / d.peak + 1e-30);
    return d;
}

double Db(double ratio) { return 20.0 * std::log10(ratio + 1e-30); }

class ReverbBusEquivalenceTest : public ::testing::TestWithParam<BusCase> {};

TEST_P(ReverbBusEquivalenceTest, CentredTracksSoundAsAReverbPerTrackWithin90Decibels) {
    const MixDifference d = CompareMixes(GetParam(), kCentredTracks);
    ASSERT_GT(d.peak, 0.1);
    EXPECT_GT(d.ownTail[0], 0.0) << "no tail: the reverb did not run";
    EXPECT_LE(d.worstDb, -90.0);
}

// A panned send reaches the reverb panned, and the reverb spreads it over both sides, where a
// reverb of the track's own is panned after it. The difference is measured and reported (the
// "panned_difference_db" property and the log: from -17 dB of the mix's peak at a wet level of
// 0 dB to -60 dB at -40 dB); what holds is that each side's tail keeps its level within a few dB
// of the per-track reverbs' (measured: within 3.8 dB).
TEST_P(ReverbBusEquivalenceTest, PannedTracksKeepEachSidesReverbLevel) {
    const BusCase c = GetParam();
    const MixDifference d = CompareMixes(c, PannedTracks(c.pannedWetDb));
    ASSERT_GT(d.peak, 0.1);
    ::testing::Test::RecordProperty("panned_difference_db", std::to_string(d.worstDb));
    std::printf("preset %d, %d Hz, wet %.0f dB: panned sends differ by at most %.1f dB of the peak; tails L %.1f dB, R %.1f dB against a reverb per track\n",
                c.preset, c.rate, c.pannedWetDb, d.worstDb, Db(d.sharedTail[0] / d.ownTail[0]), Db(d.sharedTail[1] / d.ownTail[1]));
    for (size_t side = 0; side < 2; ++side) {
        EXPECT_NEAR(Db(d.sharedTail[side] / d.ownTail[side]), 0.0, 4.5) << "side " << side;
    }
}

// The sum of centred sends reaches its preset's reverb unchanged: the return is, sample for
// sample, what one reverb of that preset makes of the summed blocks.
TEST(ReverbBusTest, CentredSendsReachOneReverbSampleForSample) {
    for (int preset = 0; preset < ReverbBus::kPresets; ++preset) {
        ReverbBus bus(48000);
        bus.prepare(preset);
        const auto reference = audio::MakePresetReverb(preset, 48000);
        std::mt19937 random(static_cast<unsigned>(preset) + 11);
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        std::vector<float> a(kBusBlock), b(kBusBlock), c(kBusBlock), outL(kBusBlock), outR(kBusBlock);
        std::vector<float> refL(kBusBlock), refR(kBusBlock);
        for (int block = 0; block < 40; ++block) {
            const bool sounding = block < 20;
            std::generate(a.begin(), a.end(), [&] { return sounding ? noise(random) : 0.0f; });
            std::generate(b.begin(), b.end(), [&] { return sounding ? noise(random) : 0.0f; });
            std::generate(c.begin(), c.end(), [&] { return sounding ? noise(random) : 0.0f; });
            bus.send(preset, a.data(), b.data(), kBusBlock, 0.25f, 0.25f);
            bus.send(preset, c.data(), a.data(), kBusBlock, 0.7f, 0.7f);
            std::fill(outL.begin(), outL.end(), 0.0f);
            std::fill(outR.begin(), outR.end(), 0.0f);
            bus.render(outL.data(), outR.data(), kBusBlock);
            // Summed in the order the sends came.
            for (size_t i = 0; i < refL.size(); ++i) {
                refL[i] = a[i] * 0.25f;
                refL[i] += c[i] * 0.7f;
                refR[i] = b[i] * 0.25f;
                refR[i] += a[i] * 0.7f;
            }
            reference->process(refL.data(), refR.data(), refL.data(), refR.data(), kBusBlock);
            for (size_t i = 0; i < refL.size(); ++i) {
                ASSERT_EQ(outL[i], refL[i]) << preset << ":" << block << ":" << i;
                ASSERT_EQ(outR[i], refR[i]) << preset << ":" << block << ":" << i;
            }
        }
    }
}

// Every preset once. The two variants of a kind run at the two rates, so each kind's reverb is
// built at both; the wet levels of the panned sends take turns, so each level meets both rates.
// (The centred tracks carry all three levels in every case.) A wet level scales a track's wet
// signal alike in both mixes, so the tails' levels compared do not depend on it.
std::vector<BusCase> AllCases() {
    constexpr std::array<float, 3> kWetLevels = {-18.0f, 0.0f, -40.0f};
    std::vector<BusCase> cases;
    for (int preset = 0; preset < ReverbBus::kPresets; ++preset) {
        cases.push_back({preset, preset % 2 == 0 ? 44100 : 48000, kWetLevels[static_cast<size_t>(preset) % 3]});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryPreset, ReverbBusEquivalenceTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<BusCase>& info) {
                             return "Preset" + std::to_string(info.param.preset) + "At" +
                                    std::to_string(info.param.rate) + "PannedWet" +
                                    std::to_string(static_cast<int>(-info.param.pannedWetDb)) + "dBDown";
                         });

//==============================================================================
// What runs

TEST(ReverbBusTest, OnlyPresetsReachedRunOneReverbEach) {
    ReverbBus bus(48000);
    std::vector<float> l(kBusBlock, 0.25f), r(kBusBlock, -0.25f), outL(kBusBlock), outR(kBusBlock);
    bus.render(outL.data(), outR.data(), kBusBlock);
    EXPECT_EQ(bus.runningReverbs(), 0) << "nothing prepared, nothing sent";

    for (int preset = 0; preset < ReverbBus::kPresets; ++preset) {
        bus.prepare(preset);
    }
    bus.render(outL.data(), outR.data(), kBusBlock);
    EXPECT_EQ(bus.runningReverbs(), 0) << "six prepared presets, no sender";

    bus.send(2, l.data(), r.data(), kBusBlock, 0.5f, 0.5f);
    bus.render(outL.data(), outR.data(), kBusBlock);
    EXPECT_EQ(bus.runningReverbs(), 1);

    bus.send(2, l.data(), r.data(), kBusBlock, 0.5f, 0.5f);
    bus.send(5, l.data(), r.data(), kBusBlock, 0.2f, 0.5f);  // panned: still one reverb for its preset
    bus.send(5, l.data(), r.data(), kBusBlock, 0.5f, 0.0f);
    bus.render(outL.data(), outR.data(), kBusBlock);
    EXPECT_EQ(bus.runningReverbs(), 2);
}

TEST(ReverbBusTest, AfterTheLastSendTheTailRingsOutAndThenTheReverbStops) {
    constexpr int kRate = 44100;
    ReverbBus bus(kRate);
    bus.prepare(0);  // the longest tail: Large Vocal Hall
    std::vector<float> in(kBusBlock), silence(kBusBlock, 0.0f), outL(kBusBlock), outR(kBusBlock);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (int b = 0; b < 40; ++b) {
        std::generate(in.begin(), in.end(), [&] { return noise(random); });
        bus.send(0, in.data(), in.data(), kBusBlock, 1.0f, 1.0f);
        bus.render(outL.data(), outR.data(), kBusBlock);
    }
    // A track that still sends, but only silence (the transport stopped).
    int blocks = 0;
    float lastSound = 0.0f;
    while (bus.runningReverbs() > 0 && blocks < 60 * kRate / kBusBlock) {
        std::fill(outL.begin(), outL.end(), 0.0f);
        bus.send(0, silence.data(), silence.data(), kBusBlock, 1.0f, 1.0f);
        bus.render(outL.data(), outR.data(), kBusBlock);
        const float level = *std::max_element(outL.begin(), outL.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
        if (std::fabs(level) > 0.0f) {
            lastSound = std::fabs(level);
        }
        ++blocks;
    }
    EXPECT_EQ(bus.runningReverbs(), 0) << "still running after 60 s";
    // It rang for a few seconds, and what it stopped at was far below hearing.
    EXPECT_GT(blocks * kBusBlock, 2 * kRate);
    EXPECT_LT(lastSound, 1e-6f);
    std::fill(outL.begin(), outL.end(), 0.0f);
    bus.render(outL.data(), outR.data(), kBusBlock);
    EXPECT_EQ(*std::max_element(outL.begin(), outL.end()), 0.0f);
}

TEST(ReverbBusTest, ATrackSendsNothingWhileOffMutedOrWithoutALevel) {
    auto bus = std::make_shared<ReverbBus>(44100);
    PanoramaNode panorama;
    PresetReverbNode node(44100, bus, &panorama);
    EXPECT_FALSE(node.hasOwnReverb());
    juce::AudioBuffer<float> block(2, kBusBlock);
    juce::MidiBuffer midi;
    std::vector<float> outL(kBusBlock), outR(kBusBlock);
    auto run = [&] {
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < kBusBlock; ++i) {
                block.setSample(c, i, 0.3f);
            }
        }
        node.processBlock(block, midi);
        EXPECT_EQ(block.getSample(0, 7), 0.3f) << "the dry block passes unchanged";
        bus->render(outL.data(), outR.data(), kBusBlock);
        return bus->runningReverbs();
    };
    node.setEnabled(true);
    EXPECT_EQ(run(), 0) << "no preset set yet: a wet ratio of 0";
    node.setPreset(4, -6.0f);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(node.getPlayingPreset(), 4);
    node.setPreset(9, -6.0f);  // an unknown preset keeps the room
    run();
    EXPECT_EQ(node.getPlayingPreset(), 4);

    // The send stops; the bus keeps the tail going on its own.
    for (const auto& stop : {std::function<void()>([&] { node.setEnabled(false); }),
                             std::function<void()>([&] { panorama.setMute(true); }),
                             std::function<void()>([&] { panorama.setGain(0.0f); })}) {
        node.setEnabled(true);
        panorama.setMute(false);
        panorama.setGain(1.0f);
        run();
        stop();
        for (int b = 0; b < 4 * 44100 / kBusBlock && run() > 0; ++b) {
        }
        EXPECT_EQ(run(), 0);
    }
}

// A track's own file in an export needs its own reverb: given one, the node adds its reverb to
// the block itself and sends nothing; taken away, it sends again.
TEST(ReverbBusTest, AnOwnReverbForAnExportReplacesTheSendUntilTakenAway) {
    auto bus = std::make_shared<ReverbBus>(48000);
    PanoramaNode panorama;
    PresetReverbNode node(48000, bus, &panorama);
    node.prepareToPlay(48000, kBusBlock);
    node.setEnabled(true);
    node.setPreset(3, 0.0f);
    juce::AudioBuffer<float> block(2, kBusBlock);
    juce::MidiBuffer midi;
    std::vector<float> outL(kBusBlock), outR(kBusBlock);
    block.clear();
    block.setSample(0, 0, 1.0f);
    node.processBlock(block, midi);  // the send picks the plate
    bus->render(outL.data(), outR.data(), kBusBlock);

    node.useOwnReverb(true);
    ASSERT_TRUE(node.hasOwnReverb());
    audio::plate::PlateDSP reference(48000);
    reference.loadPreset(1);
    for (int b = 0; b < 3; ++b) {
        juce::AudioBuffer<float> input(2, kBusBlock);
        input.clear();
        input.setSample(0, 0, b == 0 ? 1.0f : 0.0f);
        input.setSample(1, 0, b == 0 ? 0.5f : 0.0f);
        block.makeCopyOf(input);
        node.processBlock(block, midi);
        juce::AudioBuffer<float> wet(2, kBusBlock);
        reference.process(input.getReadPointer(0), input.getReadPointer(1), wet.getWritePointer(0),
                          wet.getWritePointer(1), kBusBlock);
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < kBusBlock; ++i) {
                ASSERT_EQ(block.getSample(c, i), wet.getSample(c, i) + input.getSample(c, i)) << b << ":" << c << ":" << i;
            }
        }
    }
    node.useOwnReverb(false);
    EXPECT_FALSE(node.hasOwnReverb());
    block.clear();
    block.setSample(0, 0, 1.0f);
    node.processBlock(block, midi);
    EXPECT_EQ(block.getSample(0, 1), 0.0f) << "dry again";
}

// Presets, levels, switches and the device rate change from the GUI thread while the graph's
// thread sends and renders: the reverbs a preset needs are built off that thread, and nothing
// it reads is written unguarded.
TEST(ReverbBusTest, PresetsAndRatesChangeWhileBlocksRender) {
    auto bus = std::make_shared<ReverbBus>(44100);
    PanoramaNode panorama;
    PresetReverbNode node(44100, bus, &panorama);
    node.setEnabled(true);
    node.setPreset(0, -6.0f);
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        juce::AudioBuffer<float> block(2, kBusBlock);
        juce::MidiBuffer midi;
        std::vector<float> outL(kBusBlock), outR(kBusBlock);
        while (!done.load()) {
            for (int c = 0; c < 2; ++c) {
                for (int i = 0; i < kBusBlock; ++i) {
                    block.setSample(c, i, 0.1f * static_cast<float>((i % 7) - 3));
                }
            }
            node.processBlock(block, midi);
            panorama.processBlock(block, midi);
            bus->render(outL.data(), outR.data(), kBusBlock);
            ++blocks;
        }
    });
    for (int i = 0; i < 60; ++i) {
        node.setPreset(i % 7, -static_cast<float>(i % 20));
        node.setEnabled(i % 5 != 0);
        panorama.setPan(static_cast<float>(i % 21 - 10));
        if (i % 20 == 10) {
            bus->setSampleRate(i % 40 == 10 ? 48000 : 44100);
            node.resetSampleRate(i % 40 == 10 ? 48000 : 44100);
        }
        const int seen = blocks.load();
        while (blocks.load() < seen + 2) {
            std::this_thread::yield();
        }
    }
    done.store(true);
    audio.join();
    EXPECT_GT(blocks.load(), 100);
}

}  // namespace
