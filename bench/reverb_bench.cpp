// Preset reverbs against their peer and their budget, each pair interleaved in one run:
// - one preset reverb node on a stereo 512-frame block at 48 kHz against juce::Reverb on the
//   same block (target: ours within 1.5x of juce::Reverb), timed batch for batch in turn;
// - 30 singing tracks with a preset reverb each, one 512-frame block of the whole graph at
//   48 kHz, against the same graph with the reverbs off, the two alternating block for block
//   (target: within 10 % of the 10.67 ms block period).
// Times are the thread's CPU time; counters give the minimum and the median per block.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "audio/ai/fragment.h"
#include "audio/context/audio_context.h"
#include "audio/nodes/preset_reverb_node.h"
#include "audio/sdk/audio_sdk.h"
#include "support/singing_track.h"
#include "support/tone_wav.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 512;
constexpr double kPeriodUs = 1e6 * kBlock / kRate;

double ThreadMicros() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double Min(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

double Median(std::vector<double> v) {
    if (v.empty()) {
        return 0.0;
    }
    auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) {
        return 0.0;
    }
    auto at = v.begin() + static_cast<std::ptrdiff_t>(p * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), at, v.end());
    return *at;
}

juce::AudioBuffer<float> NoiseBlock() {
    juce::AudioBuffer<float> input(2, kBlock);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> value(-0.3f, 0.3f);
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < kBlock; ++i) {
            input.setSample(c, i, value(random));
        }
    }
    return input;
}

/// Ours: the track's reverb node with one preset at the client's default −18 dB. Peer:
/// juce::Reverb with its defaults at the same rate, its wet part scaled alike. Each timed sample
/// is a batch of blocks, ours and the peer's batches taking turns.
void BM_PresetReverbAgainstJuce(benchmark::State& state) {
    const int preset = static_cast<int>(state.range(0));
    constexpr int kBatch = 4;
    audio::PresetReverbNode node(kRate);
    node.setEnabled(true);
    node.setPreset(preset, -18.0f);
    juce::Reverb peer;
    peer.setSampleRate(kRate);
    juce::Reverb::Parameters parameters;
    parameters.wetLevel = 0.126f;
    parameters.dryLevel = 1.0f;
    peer.setParameters(parameters);
    const auto input = NoiseBlock();
    juce::AudioBuffer<float> block(2, kBlock);
    juce::MidiBuffer midi;
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        double start = ThreadMicros();
        for (int b = 0; b < kBatch; ++b) {
            block.makeCopyOf(input, true);
            node.processBlock(block, midi);
            benchmark::DoNotOptimize(block.getReadPointer(0));
        }
        double mid = ThreadMicros();
        ours.push_back((mid - start) / kBatch);
        for (int b = 0; b < kBatch; ++b) {
            block.makeCopyOf(input, true);
            peer.processStereo(block.getWritePointer(0), block.getWritePointer(1), kBlock);
            benchmark::DoNotOptimize(block.getReadPointer(0));
        }
        theirs.push_back((ThreadMicros() - mid) / kBatch);
    }
    const double oursMedian = Median(ours);
    const double theirsMedian = Median(theirs);
    state.counters["ours_min_us"] = Min(ours);
    state.counters["ours_median_us"] = oursMedian;
    state.counters["juce_min_us"] = Min(theirs);
    state.counters["juce_median_us"] = theirsMedian;
    state.counters["ratio_min"] = Min(theirs) > 0.0 ? Min(ours) / Min(theirs) : 0.0;
    state.counters["ratio_median"] = theirsMedian > 0.0 ? oursMedian / theirsMedian : 0.0;
}
BENCHMARK(BM_PresetReverbAgainstJuce)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

/// The engine on the null device with 30 singing tracks, two cross-fading fragments each, the six
/// presets in turn at −18 dB. Built once: the engine lives for the process.
audio::AudioContext& ThirtyTrackEngine(std::vector<int>& tracks) {
    static std::vector<int> made;
    static audio::AudioContext* context = [] {
        setenv(audio::AudioContext::kNullDeviceSetting, "null", 1);
        audio::sdk::create();
        audio::AudioContext* c = audio::AudioContext::getInstance();
        auto& graph = c->getGraph();
        graph.setPlayConfigDetails(0, 2, kRate, kBlock);
        graph.prepareToPlay(kRate, kBlock);
        const auto wav = bench::ToneWav(3.5, kRate);
        for (int t = 0; t < 30; ++t) {
            const int track = bench::AddCrossFadingSingingTrack(wav, kRate);
            audio::sdk::setPresetReverb(track, t % 6, -18.0f);
            audio::sdk::setAISingerPanorama(track, static_cast<float>(t % 5 - 2));
            made.push_back(track);
        }
        audio::sdk::setPeakLimiterEnabled(true);
        c->startBeat();
        return c;
    }();
    tracks = made;
    return *context;
}

/// Blocks with the reverbs on and blocks with them off alternate; each block is timed alone.
void BM_ThirtySingingTracksWithReverbBlock(benchmark::State& state) {
    std::vector<int> tracks;
    audio::AudioContext& context = ThirtyTrackEngine(tracks);
    auto& graph = context.getGraph();
    context.seek(0.1);
    juce::AudioBuffer<float> out(2, kBlock);
    juce::MidiBuffer midi;
    std::vector<double> on, off;
    int blocks = 0;
    for (auto _ : state) {
        for (const bool reverb : {true, false}) {
            for (int track : tracks) {
                audio::sdk::SetPresetReverbSwitch(track, reverb);
            }
            const double start = ThreadMicros();
            graph.processBlock(out, midi);
            benchmark::DoNotOptimize(out.getReadPointer(0));
            (reverb ? on : off).push_back(ThreadMicros() - start);
        }
        if (++blocks % 250 == 0) {  // stay inside the fragments (500 blocks = 5.3 s)
            state.PauseTiming();
            context.seek(0.1);
            state.ResumeTiming();
        }
    }
    state.counters["on_min_pct"] = 100.0 * Min(on) / kPeriodUs;
    state.counters["on_median_pct"] = 100.0 * Median(on) / kPeriodUs;
    state.counters["on_p99_pct"] = 100.0 * Percentile(on, 0.99) / kPeriodUs;
    state.counters["off_min_pct"] = 100.0 * Min(off) / kPeriodUs;
    state.counters["off_median_pct"] = 100.0 * Median(off) / kPeriodUs;
}
BENCHMARK(BM_ThirtySingingTracksWithReverbBlock)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
