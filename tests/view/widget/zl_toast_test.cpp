#include "view/widget/zl_toast.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <utility>

using zerlin::ZlToast;

namespace {

// Each test gets its own toast; the singleton is destroyed while the application still exists.
class ZlToastTest : public ::testing::Test {
protected:
    void TearDown() override { zerlin::Singleton<ZlToast>::DestroyInstance(); }
    ZlToast& toast() { return *ZlToast::GetInstance(); }
};

}  // namespace

TEST_F(ZlToastTest, WaitingTextsAreShownInOrderAndDuplicatesDropped) {
    toast().ShowToast(0, QStringLiteral("first"));
    toast().ShowToast(1, QStringLiteral("second"));
    toast().ShowToast(3, QStringLiteral("second"));  // same text as a waiting one, other type
    toast().ShowToast(1, QStringLiteral("first"));   // same text as the one on screen
    EXPECT_EQ(toast().CurrentText(), QStringLiteral("first"));
    EXPECT_EQ(toast().PendingCount(), 1);

    toast().dismiss();
    EXPECT_EQ(toast().CurrentText(), QStringLiteral("second"));
    toast().dismiss();
    EXPECT_FALSE(toast().IsBusy());
}

TEST_F(ZlToastTest, RemovesLowerCaseGrpcAndIgnoresEmptyTexts) {
    toast().ShowToast(3, QString());
    EXPECT_FALSE(toast().IsBusy());
    toast().ShowToast(3, QStringLiteral("grpc error GRPC"));
    EXPECT_EQ(toast().CurrentText(), QStringLiteral(" error GRPC"));
}

TEST(ZlToastDisplayTime, GrowsWithTheLengthOfTheText) {
    const std::pair<int, int> cases[] = {{0, 1500}, {9, 1500}, {10, 2250}, {19, 2250}, {20, 3000}, {200, 3000}};
    for (const auto& [length, ms] : cases) {
        EXPECT_EQ(ZlToast::DisplayTimeMs(QString(length, QLatin1Char('x'))), ms) << length << " characters";
    }
}

TEST_F(ZlToastTest, CloseToastDropsWaitingTexts) {
    toast().ShowToast(0, QStringLiteral("one"));
    toast().ShowToast(0, QStringLiteral("two"));
    toast().CloseToast();
    EXPECT_FALSE(toast().isVisible());
    auto* display_timer = toast().findChild<QTimer*>();
    ASSERT_NE(display_timer, nullptr);
    EXPECT_FALSE(display_timer->isActive()) << "no time-out is left to bring up the waiting text";
}
