// Preset reverbs against their peer and their budget:
// - one preset reverb (a track's own, as in a track's exported file) on a stereo 512-frame block
//   at 48 kHz against juce::Reverb on the same block (target: ours within 1.5x of juce::Reverb),
//   the two timed batch for batch in turn;
// - 30 and 60 singing tracks, each with a preset reverb kept on (the six presets in turn, five
//   pans), one 512-frame block of the whole graph at 48 kHz as the device renders it (targets:
//   30 tracks a median within 5 % of the 10.67 ms block period, 60 tracks a 99th percentile
//   within 15 %).
// Times are the thread's CPU time; counters give the minimum, the median and, for the graph, the
// 99th percentile per block.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "audio/ai/fragment.h"
#include "audio/context/audio_context.h"
#include "audio/context/internal/render_plan.h"
#include "audio/nodes/preset_reverb_node.h"
#include "audio/sdk/audio_sdk.h"
#include "support/bench_run.h"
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

/// The engine on the null device with `count` singing tracks, two cross-fading fragments each,
/// the six presets in turn at −18 dB with their reverbs on. One engine for the process: a later
/// benchmark adds tracks to the earlier one's.
audio::AudioContext& EngineWithTracks(int count) {
    static audio::AudioContext* context = [] {
        setenv(audio::AudioContext::kNullDeviceSetting, "null", 1);
        audio::sdk::create();
        audio::AudioContext* c = audio::AudioContext::getInstance();
        auto& graph = c->getGraph();
        graph.setPlayConfigDetails(0, 2, kRate, kBlock);
        graph.prepareToPlay(kRate, kBlock);
        audio::sdk::setPeakLimiterEnabled(true);
        return c;
    }();
    static const auto wav = bench::ToneWav(3.5, kRate);
    static int made = 0;
    for (; made < count; ++made) {
        const int track = bench::AddCrossFadingSingingTrack(wav, kRate);
        audio::sdk::setPresetReverb(track, made % 6, -18.0f);
        audio::sdk::SetPresetReverbSwitch(track, true);
        audio::sdk::setAISingerPanorama(track, static_cast<float>(made % 5 - 2));
    }
    context->startBeat();
    return *context;
}

/// Blocks of the graph with every reverb on, through the render plan the device thread plays.
void BM_SingingTracksWithReverbBlock(benchmark::State& state) {
    const int tracks = static_cast<int>(state.range(0));
    audio::AudioContext& context = EngineWithTracks(tracks);
    auto& graph = context.getGraph();
    graph.prepareToPlay(kRate, kBlock);
    const auto plan = audio::RenderPlan::build(graph, kBlock, 2);
    if (plan->getNumSteps() < 3 * tracks) {
        state.SkipWithError("the graph does not hold the tracks");
        return;
    }
    juce::AudioBuffer<float> out(2, kBlock);
    // The fragments reach the tracks from a worker: timing starts once the tracks sound, or the
    // blocks would time silence.
    const auto waitUntil = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
        context.seek(0.1);
        plan->render(out);
        if (out.getMagnitude(0, 0, kBlock) > 0.0f) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < waitUntil);
    context.seek(0.1);
    std::vector<double> times;
    double level = 0.0;
    for (auto _ : state) {
        const double start = ThreadMicros();
        plan->render(out);
        times.push_back(ThreadMicros() - start);
        level = std::max(level, static_cast<double>(out.getMagnitude(0, 0, kBlock)));
        if (times.size() % 250 == 0) {  // stay inside the fragments (500 blocks = 5.3 s)
            state.PauseTiming();
            context.seek(0.1);
            state.ResumeTiming();
        }
    }
    if (level == 0.0) {
        state.SkipWithError("the tracks rendered silence");
        return;
    }
    state.counters["min_pct"] = 100.0 * Min(times) / kPeriodUs;
    state.counters["median_pct"] = 100.0 * Median(times) / kPeriodUs;
    state.counters["p99_pct"] = 100.0 * Percentile(times, 0.99) / kPeriodUs;
}
BENCHMARK(BM_SingingTracksWithReverbBlock)->Arg(30)->Arg(60)->Unit(benchmark::kMicrosecond);

}  // namespace

ZERLIN_BENCHMARK_MAIN()
