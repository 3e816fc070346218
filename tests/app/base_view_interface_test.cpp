#include "app/base_view_interface.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "util/singleton.h"
#include "view/widget/screen_util.h"
#include "view/widget/zl_loading.h"
#include "view/widget/zl_toast.h"

namespace {

// A screen that keeps the base class's shared operations.
class PlainView final : public QWidget, public zerlin::BaseViewInterface {
public:
    void InitView() override {}
    void InitData() override {}
};

// The toast and the loading indicator are singletons: the next test gets fresh ones.
class BaseViewInterfaceTest : public ::testing::Test {
protected:
    void TearDown() override {
        zerlin::Singleton<zerlin::ZLToast>::DestroyInstance();
        zerlin::Singleton<zerlin::ZLLoading>::DestroyInstance();
        zerlin::Singleton<zerlin::ScreenUtil>::DestroyInstance();
    }
};

}  // namespace

TEST_F(BaseViewInterfaceTest, SharedOperationsDriveTheToastAndTheLoadingIndicator) {
    PlainView view;
    view.ShowToast(QStringLiteral("已保存"), 0);
    EXPECT_EQ(zerlin::ZLToast::GetInstance()->CurrentText(), QStringLiteral("已保存"));

    view.ShowLoading();
    EXPECT_TRUE(zerlin::ZLLoading::GetInstance()->isVisible());
    view.HideLoading();
    EXPECT_FALSE(zerlin::ZLLoading::GetInstance()->isVisible());
}
