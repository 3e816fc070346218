// Audio engine hot paths: one 512-sample block of the whole graph at 48 kHz with 16 singing
// tracks (the block period is 10.67 ms; the budget is well under a quarter of it), and decoding
// one 6.5 s rendered fragment.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/ai/fragment.h"
#include "audio/context/audio_context.h"
#include "audio/sdk/audio_sdk.h"
#include "support/bench_run.h"
#include "support/singing_track.h"
#include "support/tone_wav.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 512;

// The engine on the null device with 16 singing tracks, its graph rendered on this thread. Built
// once: Google Benchmark calls the function more than once, and the engine lives for the process.
audio::AudioContext& SixteenTrackEngine() {
    static audio::AudioContext* context = [] {
        setenv(audio::AudioContext::kNullDeviceSetting, "null", 1);
        audio::sdk::create();
        audio::AudioContext* c = audio::AudioContext::getInstance();
        auto& graph = c->getGraph();
        graph.setPlayConfigDetails(0, 2, kRate, kBlock);
        graph.prepareToPlay(kRate, kBlock);
        const auto wav = bench::ToneWav(3.5, 44100);
        for (int t = 0; t < 16; ++t) {
            const int track = bench::AddCrossFadingSingingTrack(wav, kRate);
            audio::sdk::setAISingerPanorama(track, static_cast<float>(t % 5 - 2));
        }
        audio::sdk::setPeakLimiterEnabled(true);
        c->startBeat();
        return c;
    }();
    return *context;
}

void BM_SixteenSingingTracksBlock(benchmark::State& state) {
    audio::AudioContext& context = SixteenTrackEngine();
    auto& graph = context.getGraph();
    context.seek(0.1);
    juce::AudioBuffer<float> out(2, kBlock);
    juce::MidiBuffer midi;
    int blocks = 0;
    float peak = 0.0f;
    for (auto _ : state) {
        graph.processBlock(out, midi);
        benchmark::DoNotOptimize(out.getReadPointer(0));
        if (++blocks % 550 == 0) {  // stay inside the fragments (550 blocks = 5.9 s)
            state.PauseTiming();
            peak = std::max(peak, out.getMagnitude(0, 0, kBlock));
            context.seek(0.1);
            state.ResumeTiming();
        }
    }
    state.counters["block_period_ms"] = 1000.0 * kBlock / kRate;
    state.counters["peak"] = peak;
}
BENCHMARK(BM_SixteenSingingTracksBlock)->Unit(benchmark::kMicrosecond);

void BM_DecodeFragment6_5Seconds(benchmark::State& state) {
    const auto wav = bench::ToneWav(6.5, 44100);
    for (auto _ : state) {
        audio::Fragment fragment(wav.data(), wav.size(), 0.0, 6.5, 0, 0, 0, 0, kRate);
        benchmark::DoNotOptimize(fragment.samples.get());
    }
}
BENCHMARK(BM_DecodeFragment6_5Seconds)->Unit(benchmark::kMillisecond);

}  // namespace

ZERLIN_BENCHMARK_MAIN()
