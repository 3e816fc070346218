// The head of a client log line.
#include <gtest/gtest.h>

#include <QThread>

#include "common/log_line.h"

namespace {

TEST(LogLine, QualifiedNameDropsReturnTypeAndParameters) {
    const std::pair<const char*, const char*> cases[] = {
        {"void zerlin::WorkRenderingProvider::SlThreadInit()", "zerlin::WorkRenderingProvider::SlThreadInit"},
        {"zerlin::WRSingingTask::WRSingingTask(std::shared_ptr<zerlin::WRSharedState>, zerlin::WRFragmentPtr)",
         "zerlin::WRSingingTask::WRSingingTask"},
        {"std::map<int, int> a::B::C(int) const", "a::B::C"},
        {"int main()", "main"},
    };
    for (const auto& [pretty, name] : cases) {
        EXPECT_EQ(zerlin::QualifiedFunctionName(pretty), QString::fromLatin1(name)) << pretty;
    }
}

TEST(LogLine, PrefixHasCategoryFunctionLineAndThread) {
    const QString thread = QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    EXPECT_EQ(zerlin::LogLinePrefix("LOG_CAT_RENDERING", "void a::B::C()", 42),
              QStringLiteral("[LOG_CAT_RENDERING][a::B::C:42][ThreadId") + thread + QStringLiteral("]"));
}

}  // namespace
