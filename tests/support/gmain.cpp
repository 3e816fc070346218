// Shared test entry: the Qt application exists before any test runs, so widget, event-loop
// and resource tests work alike. Runs headless under QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <gtest/gtest.h>

#include "support/data_root.h"

// Read by the sanitizers before main; options given in the environment still come on top.
extern "C" const char* __tsan_default_options() { return ZERLIN_TSAN_OPTIONS; }
extern "C" const char* __asan_default_options() { return "detect_leaks=1"; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }
// Qt Multimedia's PulseAudio context (audio device list) is never freed by the library at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpulse.so\n"; }

int main(int argc, char** argv) {
    // Programs the tests start (the stand-ins, a second editor) carry the same sanitizer build and
    // need the same suppressions; their own options cannot be compiled in.
    if (qEnvironmentVariableIsEmpty("TSAN_OPTIONS")) {
        qputenv("TSAN_OPTIONS", ZERLIN_TSAN_OPTIONS);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const zerlin::testing::ProgramDataRoot data_root;
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
