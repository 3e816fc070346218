// The head of a client log line.
#include <gtest/gtest.h>

#include <QThread>

#include "common/log_line.h"

namespace {

// LogLineHead must cut a full function signature down to its qualified name, without return type,
// parameters or trailing const, and join it with category, line and current thread id.
TEST(LogLine, HeadHasCategoryQualifiedFunctionLineAndThread) {
    const QString thread = QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    // The map return type holds a space and a comma inside its brackets, so cutting at the first
    // space would give a wrong name. The constructor has no return type.
    const std::pair<const char*, const char*> cases[] = {
        {"void zerlin::WorkRenderingProvider::SlThreadInit()", "zerlin::WorkRenderingProvider::SlThreadInit"},
        {"zerlin::WRSingingTask::WRSingingTask(std::shared_ptr<zerlin::WRSharedState>, zerlin::WRFragmentPtr)",
         "zerlin::WRSingingTask::WRSingingTask"},
        {"std::map<int, int> a::B::C(int) const", "a::B::C"},
        {"int main()", "main"},
    };
    for (const auto& [function, name] : cases) {
        EXPECT_EQ(zerlin::LogLineHead("LOG_CAT_RENDERING", function, 42),
                  QStringLiteral("[LOG_CAT_RENDERING][") + QString::fromLatin1(name) + QStringLiteral(":42][ThreadId") +
                      thread + QStringLiteral("]"))
            << function;
    }
}

}  // namespace
