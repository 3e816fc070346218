// The home manager's launch with an audio engine that will not start.
#include "view/home/home_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/services/home_module_service.h"
#include "home_test_env.h"
#include "center/user_work_center.h"
#include "util/singleton.h"
#include "view/home/home_widget.h"

namespace {

TEST(HomeManagerTest, AnEngineThatWillNotStartEndsTheLaunchWithAMessageAndNoHomePage) {
    zerlin::testing::HomeTestEnv env;
    zerlin::HomeManager manager;
    int starts = 0;
    // Returning false takes the launch down its failure path, and the counter shows that the
    // engine is not tried a second time.
    manager.SetAudioStarter([&starts] {
        ++starts;
        return false;
    });
    QList<std::pair<int, QString>> exits;
    // Recording the exit instead of performing it keeps the test process alive.
    manager.SetLaunchFailureExit([&exits](int success, const QString& reason) { exits.append({success, reason}); });
    manager.SetMainWidget(new zerlin::HomeWidget(*zerlin::CurrentDocument(), nullptr));

    QString title;
    QString text;
    QTimer closer;
    // The message box runs its own event loop inside the emit below, so the test cannot go on
    // until something closes the box. This timer ticks within that loop, notes the texts once the
    // box is the active modal widget, and presses OK.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        title = box->windowTitle();
        text = box->text();
        // A failed ASSERT here leaves only the lambda, not the test.
        ASSERT_NE(box->button(QMessageBox::Ok), nullptr);
        box->button(QMessageBox::Ok)->click();
    });
    closer.start(10);
    emit zerlin::HomeModuleService::GetInstance()->SnShowHomePageByHomeService();
    closer.stop();

    EXPECT_EQ(starts, 1);
    EXPECT_EQ(title, QStringLiteral("错误信息"));
    EXPECT_EQ(text, QStringLiteral("AudioSDK加载失败！请检查是否接入音频输出设备"));
    ASSERT_EQ(exits.size(), 1) << "the exit comes after the box has closed";
    EXPECT_EQ(exits.first(), (std::pair<int, QString>{0, QStringLiteral("Init audio sdk failed.")}));
    EXPECT_FALSE(manager.home_widget()->isVisible());
    // The default is true, so this fails only if the launch has stored false.
    EXPECT_TRUE(zerlin::ModelProvider::GetInstance()->GetSettingBool("app_setting", "app_setting_is_first_start", true))
        << "a failed launch is not the first successful start";
}

TEST(HomeManagerTest, AStartedEngineShowsTheHomePageAndNoEditingWindow) {
    zerlin::testing::HomeTestEnv env;
    {
        // The inner block destroys the manager before the works centre is torn down below, while
        // env outlives both.
        zerlin::HomeManager manager;
        manager.SetAudioStarter([] { return true; });
        manager.SetMainWidget(new zerlin::HomeWidget(*zerlin::CurrentDocument(), nullptr));
        emit zerlin::HomeModuleService::GetInstance()->SnShowHomePageByHomeService();
        ASSERT_NE(manager.home_widget(), nullptr);
        EXPECT_TRUE(manager.home_widget()->isVisible());
        // topLevelWidgets() lists hidden windows too, so a main window that was created but not
        // shown would also fail.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            EXPECT_EQ(qobject_cast<QMainWindow*>(window), nullptr) << "the editing window waits for a work";
        }
    }
    zerlin::Singleton<zerlin::UserWorkCenter>::DestroyInstance();
}

}  // namespace
