// A deep copy of the whole work happens on the GUI thread before every automatic backup, so it
// must stay well inside one 60-Hz frame (16.7 ms) for a large song.
#include <benchmark/benchmark.h>

#include <memory>

#include "support/bench_run.h"
#include "support/song_work.h"
#include "works/bean/work.h"
#include "works/bean/work_clone.h"

namespace {

// 20 tracks, 50,000 notes in all, curves drawn over part of each five-minute pattern.
void BM_CloneWorkTwentyTracksFiftyThousandNotes(benchmark::State& state) {
    const auto work = bench::MakeSongWork(20, 300, 2500, [](int tick) { return tick % 1000 < 400; });
    work->AddMark(1920, QStringLiteral("verse"));
    for (auto _ : state) {
        auto copy = zerlin::CloneWork(work);
        benchmark::DoNotOptimize(copy);
    }
}

BENCHMARK(BM_CloneWorkTwentyTracksFiftyThousandNotes)->Unit(benchmark::kMillisecond);

}  // namespace

ZERLIN_BENCHMARK_MAIN()
