// Tick/second conversions run once per tick while curves are sampled and rendered parameters are
// spread, so their cost must stay flat as a song gains tempo points.
#include <benchmark/benchmark.h>

#include "support/bench_run.h"
#include "works/bean/work.h"

namespace {

zerlin::Work WorkWithTempoPoints(int count) {
    zerlin::Work work;
    for (int i = 0; i < count; ++i) {
        work.AddTempo(i * 1920, 60.0f + static_cast<float>(i % 120));
    }
    return work;
}

constexpr int kSongTicks = 500 * 1920;

void BM_TickToSecond(benchmark::State& state) {
    const zerlin::Work work = WorkWithTempoPoints(static_cast<int>(state.range(0)));
    int tick = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(work.TickToSecond(tick));
        tick = (tick + 7919) % kSongTicks;
    }
}
BENCHMARK(BM_TickToSecond)->Arg(1)->Arg(500);

void BM_SecondToTick(benchmark::State& state) {
    const zerlin::Work work = WorkWithTempoPoints(static_cast<int>(state.range(0)));
    const double song_seconds = work.TickToSecond(kSongTicks);
    double seconds = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(work.SecondToTick(seconds));
        seconds += 0.618;
        if (seconds >= song_seconds) {
            seconds -= song_seconds;
        }
    }
}
BENCHMARK(BM_SecondToTick)->Arg(1)->Arg(500);

}  // namespace

ZERLIN_BENCHMARK_MAIN()
