#include "app/base_view_interface.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "view/widget/zl_loading.h"
#include "view/widget/zl_toast.h"

namespace {

// A screen that keeps the base class's shared operations.
class PlainView final : public QWidget, public zerlin::BaseViewInterface {
public:
    void InitView() override {}
    void InitData() override {}
};

}  // namespace

TEST(BaseViewInterfaceTest, SharedOperationsDriveTheToastAndTheLoadingIndicator) {
    PlainView view;
    view.ShowToast(QStringLiteral("已保存"), 0);
    EXPECT_EQ(zerlin::ZlToast::GetInstance()->CurrentText(), QStringLiteral("已保存"));

    view.ShowLoading();
    EXPECT_TRUE(zerlin::ZLLoading::GetInstance()->isVisible());
    view.HideLoading();
    EXPECT_FALSE(zerlin::ZLLoading::GetInstance()->isVisible());
}
