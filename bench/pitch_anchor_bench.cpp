// Applying the anchor tool's curve against its frame budget (60 Hz): 50 anchors spread over a
// pattern of 20,000 ticks, the path rebuilt through them and sampled into every tick between
// the first and the last, with the old and new slices the undo command keeps (target: at most
// 6 frames, 100 ms). Reports its time in frames as the counter "frames".
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QList>

#include <cmath>
#include <memory>

#include "support/bench_run.h"
#include "view/piano/params/anchor_data.h"
#include "view/piano/pitch/anchor_layer.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60;
constexpr int kTicks = 20000;
constexpr int kAnchors = 50;
constexpr double kPixelsPerTick = 0.1;  // the piano view's time axis at factor 1
constexpr double kRowHeight = 19;       // and its pitch axis

void BM_ApplyFiftyAnchorsOverTwentyThousandTicks(benchmark::State& state) {
    AnchorData anchors;
    for (int i = 0; i < kAnchors; ++i) {
        const double tick = std::round(static_cast<double>(i) * kTicks / (kAnchors - 1));
        const double pitch = 60 + 5 * std::sin(i * 0.7);
        anchors.Insert(std::make_shared<QPointF>(tick, pitch));
    }
    QList<float> curve(kTicks + 1, -1.0f);
    for (auto _ : state) {
        anchors.RebuildPath();
        const auto [first, last] = anchors.TickSpan();
        const QList<float> old_values = curve.mid(first, last - first + 1);
        zerlin::AnchorLayer::SampleCurve(anchors.path(), kPixelsPerTick, kRowHeight, 0, first, last, curve);
        const QList<float> new_values = curve.mid(first, last - first + 1);
        benchmark::DoNotOptimize(old_values.constData());
        benchmark::DoNotOptimize(new_values.constData());
    }
    state.counters["frames"] = benchmark::Counter(kFrameSeconds, benchmark::Counter::kIsIterationInvariantRate |
                                                                     benchmark::Counter::kInvert);
}
BENCHMARK(BM_ApplyFiftyAnchorsOverTwentyThousandTicks)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    return bench::RunBenchmarks(argc, argv);
}
