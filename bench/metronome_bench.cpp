// One metronome block ten minutes into a 200 BPM song with one tempo and one signature point,
// 512 samples at 44.1 kHz. Budget: 0.5 % of the block period (11.61 ms), i.e. 58 us.
#include <benchmark/benchmark.h>

#include "audio/nodes/metronome_node.h"
#include "support/bench_run.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 512;
constexpr int kTenMinutes = kRate * 600;

void BM_MetronomeBlockTenMinutesIn(benchmark::State& state) {
    audio::MetronomeNode node(kRate);
    node.SetSongTempos({{0.0, 200.0}});
    node.SetSongBeats({{4, 4, 0.0}});
    node.start();
    node.setEnabled(true);
    juce::AudioBuffer<float> block(2, kBlock);
    juce::MidiBuffer midi;
    int position = kTenMinutes;
    for (auto _ : state) {
        node.setPosition(position);
        node.processBlock(block, midi);
        benchmark::DoNotOptimize(block.getReadPointer(0));
        // Walk over a few beats so clicks and silent blocks are both measured.
        position = position + kBlock < kTenMinutes + 10 * kRate ? position + kBlock : kTenMinutes;
    }
    state.counters["budget_us"] = 0.005 * kBlock * 1e6 / kRate;
}
BENCHMARK(BM_MetronomeBlockTenMinutesIn)->Unit(benchmark::kMicrosecond);

}  // namespace

ZERLIN_BENCHMARK_MAIN()
