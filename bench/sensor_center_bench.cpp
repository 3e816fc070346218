// One usage event on the GUI thread while the staging file fills: the median of 1,000
// TrackChangeParams calls (batched, so every tenth starts an upload task) against 1/80 of a
// 60-Hz frame (208 us). Reports "median_us" and "median_frames".
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <vector>

#include "center/sensor_center.h"
#include "models/model_provider.h"
#include "support/offscreen_frames.h"

namespace {

constexpr double kFrameUs = 1e6 / 60;

void BM_TrackCallWhileStagingFills(benchmark::State& state) {
    QTemporaryDir app_dir;
    QTemporaryDir root;
    qputenv("ZERLIN_APP_DIR", app_dir.path().toUtf8());
    qputenv("ZERLIN_DATA_ROOT", root.path().toUtf8());
    zerlin::ModelProvider* bus = zerlin::ModelProvider::GetInstance();
    bus->InitLocalProvider();
    // No sink: the upload tasks give up at once, so only the call itself is measured.
    zerlin::SensorCenter::SetSinkConfigForTest({QString(), QStringLiteral(":/ca/cacert"), std::chrono::seconds(5)});
    std::vector<double> samples_us;
    for (auto _ : state) {
        zerlin::SensorCenter sensors;
        sensors.Init();
        samples_us.clear();
        for (int i = 0; i < 1000; ++i) {
            const auto start = std::chrono::steady_clock::now();
            sensors.TrackChangeParams(QStringLiteral("音高"));
            samples_us.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
        sensors.WaitForTasks();
    }
    std::nth_element(samples_us.begin(), samples_us.begin() + 500, samples_us.end());
    state.counters["median_us"] = samples_us[500];
    state.counters["median_frames"] = samples_us[500] / kFrameUs;
    emit bus->SnRelease();
    bus->WaitForProviderThreads();
}
BENCHMARK(BM_TrackCallWhileStagingFills)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return bench::RunOffscreenBenchmarks(argc, argv, bench::Engine::kNone); }
