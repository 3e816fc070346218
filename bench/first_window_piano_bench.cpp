// The piano in the process's first editing window, as a person meets it: the window is built and a
// work opened into it (the decoder libraries are not loaded before), then every key is pressed once,
// top key first, as soon as the window takes input. Reports how long the window took from the start
// of its build, whether the decoder libraries had loaded by then, and how long each key waited until
// its first block could sound (target: within 20 ms of the press). Once per process: run the program
// a few times for a spread.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "audio/nodes/piano_sample_table.h"
#include "audio/sdk/audio_sdk.h"
#include "center/user_work_center.h"
#include "media/codec/ffmpeg_lazy.h"
#include "support/offscreen_frames.h"
#include "view/main/create_main_window.h"
#include "works/bean/work.h"

namespace {

constexpr int kFirstKey = 24;
constexpr int kLastKey = 95;
constexpr int kDeviceBlock = 256;

class BenchWindow final : public zerlin::CreateMainWindow {
public:
    using CreateMainWindow::CreateMainWindow;

protected:
    void ExitProcess() override {}
};

void BM_PressesInTheFirstWindow(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    if (media::ffmpeg::Loaded()) {
        state.SkipWithError("the decoder libraries were loaded before the window: run this program on its own");
        return;
    }
    auto& table = audio::PianoSampleTable::Instance();
    std::vector<double> waits;
    double window_ms = 0.0;
    bool loaded_at_window = false;
    std::unique_ptr<BenchWindow> window;
    for (auto _ : state) {
        const auto start = Clock::now();
        window = std::make_unique<BenchWindow>(*zerlin::CurrentDocument());
        window->InitView();
        window->InitData();
        window->resize(1280, 800);
        window->show();
        auto work = std::make_shared<zerlin::Work>();
        work->AddTempo(0, 120.0F);
        work->AddBeat(0, 4, 4);
        zerlin::UserWorkCenter* works = zerlin::UserWorkCenter::GetInstance();
        works->SetCurrentWork(1, work);
        emit works->SnOpenWorkSuccessByWorkCenter(1, work, false);
        QApplication::processEvents();
        window_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        loaded_at_window = media::ffmpeg::Loaded();
        for (int key = kLastKey; key >= kFirstKey; --key) {
            const auto pressed = Clock::now();
            audio::sdk::playPianoKey(key);
            while (!table.Get(key).Readable(0, kDeviceBlock) && Clock::now() - pressed < std::chrono::seconds(5)) {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - pressed).count());
            if (!table.Get(key).Readable(0, kDeviceBlock)) {
                state.SkipWithError("a key never became ready");
                return;
            }
        }
    }
    std::sort(waits.begin(), waits.end());
    state.counters["window_ms"] = window_ms;
    state.counters["decoders_loaded_at_window"] = loaded_at_window ? 1 : 0;
    state.counters["wait_median_ms"] = waits[waits.size() / 2];
    state.counters["wait_max_ms"] = waits.back();
    double load = 0;
    if (std::ifstream in("/proc/loadavg"); in >> load) {
        state.counters["load"] = load;
    }
    window.reset();
    QApplication::processEvents();
}
BENCHMARK(BM_PressesInTheFirstWindow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::RunOffscreenBenchmarks(argc, argv); }
