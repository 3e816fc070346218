#pragma once
// Shared by the widget benchmarks: times reported in 60-Hz frames, and a main that runs them in an
// offscreen application with the engine on the null output device.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>

#include "audio/context/audio_context.h"
#include "audio/sdk/audio_sdk.h"
#include "support/bench_run.h"
#include "util/singleton.h"

namespace bench {

constexpr double kFrameSeconds = 1.0 / 60;

/// Adds the counter "frames": the time of one iteration in frames.
inline void ReportFrames(benchmark::State& state) {
    state.counters["frames"] = benchmark::Counter(kFrameSeconds,
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

enum class Engine { kNullDevice, kNone };

inline int RunOffscreenBenchmarks(int argc, char** argv, Engine engine = Engine::kNullDevice) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const bool with_engine = engine == Engine::kNullDevice;
    if (with_engine) {
        setenv(audio::AudioContext::kNullDeviceSetting, "null", 1);
    }
    QApplication app(argc, argv);
    // The transport the views talk to needs an engine; the null device keeps it silent.
    if (with_engine) {
        audio::sdk::create();
    }
    const int status = RunBenchmarks(argc, argv);
    if (with_engine) {
        audio::sdk::destroy();
    }
    // As the application does on quit: singleton widgets (the toast) must go while the
    // application object exists, not at exit after it.
    zerlin::DestroyQObjectSingletons();
    return status;
}

}  // namespace bench
