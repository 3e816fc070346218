// The piano sample table as the engine fills it at start: the 72 built-in notes decoded into the
// table one after another on one thread, as the client's loader hands them over. One fill per
// process: a later one would reuse the pages the first one faulted in, which a start never does.
// Run it a few times for a spread. The encoded bytes are read once, outside the timing.
// Then the editor's way: every note handed over undecoded, the table warmed as an editing window
// opens, and each key pressed once, top key first, against the warm-up's order; how long each
// waits until its first block can sound (target: within 20 ms, less the block the device renders
// next). Argument: milliseconds between the window opening and the first press (0: at once; 1000:
// once the window has been open a moment). The load average is printed as a counter.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio/nodes/piano_node.h"
#include "audio/nodes/piano_sample_table.h"
#include "support/bench_run.h"

namespace {

constexpr int kRate = 48000;
constexpr int kFirstKey = 24;
constexpr int kLastKey = 95;

std::vector<std::vector<char>> ReadNotes() {
    std::vector<std::vector<char>> notes;
    for (int note = kFirstKey; note <= kLastKey; ++note) {
        std::ifstream in(std::string(ZERLIN_PIANO_DIR) + "/" + std::to_string(note) + ".mp3", std::ios::binary);
        notes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return notes;
}

void BM_PianoTableLoad(benchmark::State& state) {
    const auto notes = ReadNotes();
    for (const auto& bytes : notes) {
        if (bytes.empty()) {
            state.SkipWithError("a piano sample is missing");
            return;
        }
    }
    for (auto _ : state) {
        audio::PianoNode node(kRate);
        for (int note = kFirstKey; note <= kLastKey; ++note) {
            if (!node.LoadPitch(notes[static_cast<size_t>(note - kFirstKey)], note)) {
                state.SkipWithError("a piano sample did not decode");
                return;
            }
        }
    }
}
BENCHMARK(BM_PianoTableLoad)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);

void BM_FirstPressAfterWarm(benchmark::State& state) {
    constexpr int kDeviceBlock = 256;
    const auto notes = ReadNotes();
    auto& table = audio::PianoSampleTable::Instance();
    std::vector<double> waits;
    for (auto _ : state) {
        audio::PianoNode node(kRate);
        for (int note = kFirstKey; note <= kLastKey; ++note) {
            table.Store(note, {});
            if (!node.SetPitchSource(notes[static_cast<size_t>(note - kFirstKey)], note)) {
                state.SkipWithError("a piano sample is missing");
                return;
            }
        }
        node.prepareToPlay(kRate, kDeviceBlock);
        std::atomic<bool> done{false};
        std::thread audio([&] {
            juce::AudioBuffer<float> block(2, kDeviceBlock);
            juce::MidiBuffer midi;
            while (!done.load()) {
                node.processBlock(block, midi);
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
        node.WarmPitches();
        std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0)));
        using Clock = std::chrono::steady_clock;
        for (int key = kLastKey; key >= kFirstKey; --key) {
            const auto pressed = Clock::now();
            node.playKey(key);
            while (!table.Get(key).Readable(0, kDeviceBlock) && Clock::now() - pressed < std::chrono::seconds(5)) {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - pressed).count());
        }
        node.waitForDecoding();
        done.store(true);
        audio.join();
        for (int key = kFirstKey; key <= kLastKey; ++key) {
            if (table.Get(key).ready != table.Get(key).length || table.Get(key).length == 0) {
                state.SkipWithError("a key was not decoded");
                return;
            }
        }
    }
    std::sort(waits.begin(), waits.end());
    state.counters["wait_min_ms"] = waits.front();
    state.counters["wait_median_ms"] = waits[waits.size() / 2];
    state.counters["wait_max_ms"] = waits.back();
    double load = 0;
    if (std::ifstream in("/proc/loadavg"); in >> load) {
        state.counters["load"] = load;
    }
}
BENCHMARK(BM_FirstPressAfterWarm)
    ->Arg(0)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();

}  // namespace

ZERLIN_BENCHMARK_MAIN()
