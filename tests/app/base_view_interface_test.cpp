#include "app/base_view_interface.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "app/base_presenter_interface.h"
#include "view/widgets/zl_loading.h"
#include "view/widgets/zl_toast.h"

namespace {

// A screen wired the documented way: the view's constructor creates its presenter and calls
// InitSn; whoever shows the view calls InitView, then InitData.
class RecordingPresenter final : public zerlin::BasePresenterInterface {
public:
    explicit RecordingPresenter(QStringList& log) : log_(log) {}
    void InitSn() override { log_ << QStringLiteral("presenter.InitSn"); }
    void InitData() override { log_ << QStringLiteral("presenter.InitData"); }

private:
    QStringList& log_;
};

class RecordingView final : public QWidget, public zerlin::BaseViewInterface {
public:
    explicit RecordingView(QStringList& log) : log_(log), presenter_(log) { presenter_.InitSn(); }
    void InitView() override { log_ << QStringLiteral("view.InitView"); }
    void InitData() override {
        log_ << QStringLiteral("view.InitData");
        presenter_.InitData();
    }

private:
    QStringList& log_;
    RecordingPresenter presenter_;
};

}  // namespace

TEST(BaseViewInterfaceTest, ScreenIsWiredInTheDocumentedOrder) {
    QStringList log;
    RecordingView view(log);
    view.InitView();
    view.InitData();
    EXPECT_EQ(log, (QStringList{QStringLiteral("presenter.InitSn"), QStringLiteral("view.InitView"),
                                QStringLiteral("view.InitData"), QStringLiteral("presenter.InitData")}));
}

TEST(BaseViewInterfaceTest, SharedOperationsDriveTheToastAndTheLoadingIndicator) {
    QStringList log;
    RecordingView view(log);
    view.ShowToast(QStringLiteral("已保存"), 0);
    EXPECT_EQ(zerlin::ZlToast::GetInstance()->CurrentText(), QStringLiteral("已保存"));

    view.ShowLoading();
    EXPECT_TRUE(zerlin::ZLLoading::GetInstance()->isVisible());
    view.HideLoading();
    EXPECT_FALSE(zerlin::ZLLoading::GetInstance()->isVisible());
}
