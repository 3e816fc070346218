/*
 * Logs through the ZL_LOG macros and a named Qt category after the application's log handling is
 * installed, and checks where each line ends up. The macro lines vanish, while the category line
 * carrying the rendering tag reaches the service's signal. Stderr is swapped at descriptor level
 * meanwhile and must stay empty.
 */
#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryFile>

#include <cstdio>
#include <thread>
#include <unistd.h>

#include "app/app_lifecycle.h"
#include "app/services/tools_module_service.h"
#include "common/log_line.h"

namespace {

// Catches what the process writes to stderr while it lives.
class StderrCapture {
public:
    StderrCapture() {
        file_.open();
        // Flushed before the swap, so bytes already buffered go to the old stderr and not into the
        // file.
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(file_.handle(), STDERR_FILENO);
    }
    QByteArray Finish() {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        // Writes through the duplicated descriptor moved the shared offset, so reading has to
        // start over at 0.
        file_.seek(0);
        return file_.readAll();
    }

private:
    QTemporaryFile file_;
    int saved_ = -1;
};

TEST(LogHandlingTest, AfterStartUpClientLinesAreDroppedAndNamedCategoriesFeedTheRenderingLog) {
    zerlin::InstallLogHandling();
    QSignalSpy rendering_log(ToolsModuleService::GetInstance(), &ToolsModuleService::SnSendRenderingLog);
    const QLoggingCategory library("zerlin.test.library");

    StderrCapture capture;
    ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "1.0 provider start";
    ZL_LOG_WARNING("LOG_CAT_RENDERING") << "9.1 failure";
    ZL_LOG_CRITICAL("LOG_CAT_APP") << "critical";
    std::thread([] { ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "5.0 from another thread"; }).join();
    qCWarning(library) << "LOG_CAT_RENDERING seen by a library";
    qCWarning(library) << "unrelated library line";
    const QByteArray output = capture.Finish();

    // The handler and the category switches are process-wide, so later tests would inherit them.
    qInstallMessageHandler(nullptr);
    for (const QtMsgType type : {QtDebugMsg, QtWarningMsg, QtCriticalMsg, QtInfoMsg}) {
        QLoggingCategory::defaultCategory()->setEnabled(type, true);
    }

    EXPECT_TRUE(output.isEmpty()) << output.toStdString();
    // Must stop on an empty spy: first() below needs an entry.
    ASSERT_EQ(rendering_log.count(), 1);
    EXPECT_EQ(rendering_log.first().first().toString(), QStringLiteral("LOG_CAT_RENDERING seen by a library"));
}

}  // namespace
