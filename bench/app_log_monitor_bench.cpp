// The log window's appends: 10,000 messages against 1,000 (target: within 12x the time, so the
// cost per message stays flat however long the log has run). Reports both times and "ratio".
#include <benchmark/benchmark.h>

#include <QString>

#include <chrono>

#include "support/offscreen_frames.h"
#include "view/widget/app_log_monitor_widget.h"

namespace {

double AppendSeconds(int count) {
    zerlin::AppLogMonitorWidget window;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        window.AppendMessage(QStringLiteral("[rendering] fragment %1 finished in 412 ms, 3 notes").arg(i));
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

void BM_AppendTenThousandAgainstOneThousand(benchmark::State& state) {
    double thousand = 0;
    double ten_thousand = 0;
    for (auto _ : state) {
        const double small = AppendSeconds(1000);
        const double large = AppendSeconds(10000);
        thousand += small;
        ten_thousand += large;
        state.SetIterationTime(small + large);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["ms_1000"] = thousand / runs * 1000;
    state.counters["ms_10000"] = ten_thousand / runs * 1000;
    state.counters["ratio"] = ten_thousand / thousand;
}
BENCHMARK(BM_AppendTenThousandAgainstOneThousand)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) { return bench::RunOffscreenBenchmarks(argc, argv, bench::Engine::kNone); }
