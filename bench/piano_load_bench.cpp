// The piano sample table as the engine fills it at start: the 72 built-in notes decoded into the
// table one after another on one thread, as the client's loader hands them over. One fill per
// process: a later one would reuse the pages the first one faulted in, which a start never does.
// Run it a few times for a spread. The encoded bytes are read once, outside the timing.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/nodes/piano_node.h"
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

}  // namespace

ZERLIN_BENCHMARK_MAIN()
