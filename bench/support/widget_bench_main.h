#pragma once
// The main() of the widget benchmarks: offscreen unless a platform is named, and an engine on the
// null device for the transport the views talk to.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>

#include "audio/context/audio_context.h"
#include "audio/sdk/audio_sdk.h"

namespace bench {

inline int RunWidgetBenchmarks(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    setenv(audio::AudioContext::kNullDeviceSetting, "null", 1);
    QApplication app(argc, argv);
    audio::sdk::create();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    audio::sdk::destroy();
    return 0;
}

}  // namespace bench

#define ZERLIN_WIDGET_BENCHMARK_MAIN() \
    int main(int argc, char** argv) { return bench::RunWidgetBenchmarks(argc, argv); }
