// Shared test entry: the Qt application exists before any test runs, so widget, event-loop
// and resource tests work alike. Runs headless under QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <gtest/gtest.h>

#include "support/data_root.h"

// The sanitizers' defaults are in sanitizer_defaults.cpp.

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
