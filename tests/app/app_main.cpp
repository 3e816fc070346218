// Entry of the application-object tests: the Qt application is the real ZerlinApplication,
// so its identity and its teardown of QObject singletons at exit are exercised as in main.
// Linked before the shared test main's library, this main() is the one that is used.
#include <gtest/gtest.h>

#include <cstdio>

#include "app/zerlin_application.h"
#include "support/data_root.h"
#include "util/singleton.h"
#include "view/widget/zl_loading.h"
#include "view/widget/zl_toast.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const zerlin::testing::ProgramDataRoot data_root;
    int result = 0;
    {
        zerlin::ZerlinApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
        // The toast and the loading indicator are widgets with timers held by singletons; deleted
        // after the application object they crash Qt. As a running editor has them at exit:
        zerlin::ZLToast::GetInstance()->ShowToast(1, QStringLiteral("hello"));
        zerlin::ZLLoading::GetInstance()->StartLoading();
    }
    if (zerlin::Singleton<zerlin::ZLToast>::HasInstance() || zerlin::Singleton<zerlin::ZLLoading>::HasInstance()) {
        std::fprintf(stderr, "The application object left the toast or the loading indicator behind\n");
        return 1;
    }
    return result;
}
