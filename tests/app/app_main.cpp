// Entry of the application-object tests: the Qt application is the real ZerlinApplication,
// so its identity and its teardown of QObject singletons at exit are exercised as in main.
// Linked before the shared test main's library, this main() is the one that is used.
#include <gtest/gtest.h>

#include "app/zerlin_application.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    zerlin::ZerlinApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
