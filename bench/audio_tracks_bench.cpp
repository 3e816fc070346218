// Audio tracks and preset reverbs on the audio thread: one preset reverb per 512-sample stereo
// block at 44.1 kHz (target: within 1.5 % of the 11.6 ms block period), and the whole graph with
// 8 singing tracks with reverb and 4 audio tracks (target: within 10 % on one core, with no
// allocation or free while blocks render). "percent_of_block" is the time per block against the
// block period; "allocations" and "frees" are counted over 200 blocks outside the timing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "audio/ai/fragment.h"
#include "audio/context/audio_context.h"
#include "audio/nodes/preset_reverb_node.h"
#include "audio/sdk/audio_sdk.h"
#include "audio/support/realtime_guard.h"
#include "support/bench_run.h"
#include "support/singing_track.h"
#include "support/tone_wav.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 512;
constexpr double kBlockSeconds = static_cast<double>(kBlock) / kRate;

/// Reported as time per block / block period x 100.
benchmark::Counter PercentOfBlock(int64_t blocks) {
    return benchmark::Counter(static_cast<double>(blocks) * kBlockSeconds / 100.0,
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PresetReverbBlock(benchmark::State& state) {
    const int preset = static_cast<int>(state.range(0));
    audio::PresetReverbNode node(kRate);
    node.setEnabled(true);
    node.setPreset(preset, -18.0f);
    juce::AudioBuffer<float> input(2, kBlock);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> value(-0.3f, 0.3f);
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < kBlock; ++i) {
            input.setSample(c, i, value(random));
        }
    }
    juce::AudioBuffer<float> block(2, kBlock);
    juce::MidiBuffer midi;
    int64_t blocks = 0;
    for (auto _ : state) {
        block.makeCopyOf(input, true);
        node.processBlock(block, midi);
        benchmark::DoNotOptimize(block.getReadPointer(0));
        ++blocks;
    }
    state.counters["percent_of_block"] = PercentOfBlock(blocks);
}
BENCHMARK(BM_PresetReverbBlock)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

/// The engine on the null device: 8 singing tracks (two fragments each, reverb on, the six
/// presets in turn) and 4 audio tracks each playing a 10 s clip, rendered on this thread.
audio::AudioContext& MixedEngine() {
    static audio::AudioContext* context = [] {
        setenv(audio::AudioContext::kNullDeviceSetting, "null", 1);
        audio::sdk::create();
        audio::AudioContext* c = audio::AudioContext::getInstance();
        auto& graph = c->getGraph();
        graph.setPlayConfigDetails(0, 2, kRate, kBlock);
        graph.prepareToPlay(kRate, kBlock);
        const auto wav = bench::ToneWav(3.5, kRate);
        for (int t = 0; t < 8; ++t) {
            const int track = bench::AddCrossFadingSingingTrack(wav, kRate);
            audio::sdk::setPresetReverb(track, t % 6, -18.0f);
            audio::sdk::SetPresetReverbSwitch(track, true);
        }
        const std::string clip = (std::filesystem::temp_directory_path() / "zerlin-bench-clip.wav").string();
        const auto clipWav = bench::ToneWav(10.0, kRate, 330.0);
        std::ofstream(clip, std::ios::binary).write(reinterpret_cast<const char*>(clipWav.data()),
                                                     static_cast<std::streamsize>(clipWav.size()));
        for (int t = 0; t < 4; ++t) {
            const int track = audio::sdk::addTrack(1);
            audio::sdk::addRawAudioPattern(track, 0.0, 0.0, 0.0, 0.0, clip);
            audio::sdk::setRawAudioPanorama(track, static_cast<float>(t - 2));
        }
        std::filesystem::remove(clip);
        audio::sdk::setPeakLimiterEnabled(true);
        c->startBeat();
        return c;
    }();
    return *context;
}

void BM_EightSingingFourAudioTracksBlock(benchmark::State& state) {
    audio::AudioContext& context = MixedEngine();
    auto& graph = context.getGraph();
    context.seek(0.1);
    juce::AudioBuffer<float> out(2, kBlock);
    juce::MidiBuffer midi;
    // Warm up (the first blocks hand lists over), then count what the audio thread allocates.
    for (int i = 0; i < 20; ++i) {
        graph.processBlock(out, midi);
    }
    audio::test::RealtimeCounts counts;
    {
        audio::test::RealtimeScope scope;
        for (int i = 0; i < 200; ++i) {
            graph.processBlock(out, midi);
        }
        counts = scope.Counts();
    }
    context.seek(0.1);
    int64_t blocks = 0;
    for (auto _ : state) {
        graph.processBlock(out, midi);
        benchmark::DoNotOptimize(out.getReadPointer(0));
        if (++blocks % 550 == 0) {  // stay inside the fragments (550 blocks = 6.4 s)
            state.PauseTiming();
            context.seek(0.1);
            state.ResumeTiming();
        }
    }
    state.counters["percent_of_block"] = PercentOfBlock(blocks);
    state.counters["allocations"] = static_cast<double>(counts.allocations);
    state.counters["frees"] = static_cast<double>(counts.frees);
}
BENCHMARK(BM_EightSingingFourAudioTracksBlock)->Unit(benchmark::kMicrosecond);

}  // namespace

ZERLIN_BENCHMARK_MAIN()
