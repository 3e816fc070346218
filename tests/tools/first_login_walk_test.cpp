// A new user's first walk against the local REST stand-in, offscreen and through the real
// screens: the login button, the agreement, the QR-code dialog, the home page with the user's
// name, "开始创作" with its notice, and the editing window with the account's docks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include "app/account/user_account.h"
#include "center/singer_handle.h"
#include "center/user_work_center.h"
#include "models/bus_test_support.h"
#include "models/network/bean_convert_utils.h"
#include "models/network/network_provider.h"
#include "rest_standin/rest_standin.h"
#include "view/home/agreement_dialogs.h"
#include "view/home/home_widget.h"
#include "view/home/login_dialog.h"
#include "view/main/window_fixture.h"
#include "view/singer/avatar_icon.h"
#include "view/singer/item_singer_list_widget.h"
#include "view/singer/singer_list_widget.h"
#include "view/widget/login_button.h"

namespace zerlin::test {
namespace {

QPushButton* ButtonOf(QWidget* parent, const QString& text) {
    for (QPushButton* button : parent->findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

template <typename T>
T* TopLevel() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<T*>(widget)) {
            return found;
        }
    }
    return nullptr;
}

class FirstLoginWalkTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(standin_.Listen(0));
        ModelProvider* bus = Bus();
        bus->SetSetting(NetworkProvider::kSettingsGroup, NetworkProvider::kRestBaseKey, standin_.BaseUrl());
        bus->SetSetting(NetworkProvider::kSettingsGroup, NetworkProvider::kOpenApiBaseKey, standin_.BaseUrl());
        bus->SetSetting(NetworkProvider::kSettingsGroup, NetworkProvider::kFeedbackUrlKey,
                        standin_.BaseUrl() + QStringLiteral("/report/feedback"));
        // No signing key: the stand-in takes the form without checking the signature.
        bus->SetSetting(BeanConvertUtils::kOpenApiSettingsGroup, BeanConvertUtils::kOpenApiAppIdKey,
                        QStringLiteral("0123456789abcdef0123456789abcdef"));
        SingerHandle::GetInstance();  // on this thread, as start-up makes it
        UserAccount::GetInstance()->ClearAccount();
        ASSERT_TRUE(testing::StartProvider(ModelProvider::kNetworkProvider,
                                           SIGNAL(SnReqSubmitAiTagInfo(QString, bool, QString, bool))));
    }
    void TearDown() override {
        delete TopLevel<CreateMainWindow>();
        delete home_.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        testing::ReleaseProviders();
        UserAccount::GetInstance()->ClearAccount();
        UserAccount::GetInstance()->SetRefreshing(false);
        Singleton<SingerHandle>::DestroyInstance();
        WindowTest::TearDown();
    }

    standin::RestStandin standin_{[](const QString&) {}};
    QPointer<HomeWidget> home_;
};

TEST_F(FirstLoginWalkTest, QrLoginThenStartCreatingOpensTheEditorWithTheAccountsSingersAndDocks) {
    home_ = new HomeWidget(*CurrentDocument(), nullptr);
    QList<int> exits;
    home_->SetExitAction([&exits](int code) { exits.append(code); });
    home_->InitView();
    home_->show();
    EXPECT_EQ(home_->login_button()->name_label()->text(), QStringLiteral("点击登录账户"));
    const QImage default_avatar = home_->login_button()->avatar()->pixmap().toImage();

    QTest::mouseClick(home_->login_button(), Qt::LeftButton);
    auto* agreement = home_->findChild<UserAgreementDialog*>();
    ASSERT_NE(agreement, nullptr) << "a new user is asked to agree first";
    agreement->findChild<QCheckBox*>()->setChecked(true);
    QTest::mouseClick(ButtonOf(agreement, QStringLiteral("同意并继续")), Qt::LeftButton);

    QPointer<LoginDialog> login = home_->findChild<LoginDialog*>();
    ASSERT_FALSE(login.isNull());
    QSignalSpy finished(login.data(), &QDialog::finished);
    const auto shows_code = [&] {
        if (login.isNull()) {
            return false;
        }
        const auto labels = login->findChildren<QLabel*>();
        return std::any_of(labels.cbegin(), labels.cend(), [](QLabel* label) { return !label->pixmap().isNull(); });
    };
    ASSERT_TRUE(QTest::qWaitFor(shows_code, 15000)) << "the dialog shows the code";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 15000));
    EXPECT_EQ(finished.first().value(0).toInt(), int(QDialog::Accepted)) << "accepted after the first poll";

    ASSERT_TRUE(QTest::qWaitFor([] { return UserAccount::GetInstance()->IsLogin(); }, 15000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return home_->login_button()->name_label()->text() == QStringLiteral("试用用户"); }, 15000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return home_->login_button()->avatar()->pixmap().toImage() != default_avatar; }, 15000))
        << "the user's avatar replaces the default one";

    // The creation notice is modal: answer it from inside its own loop.
    bool noticed = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* notice = qobject_cast<FirstWorkNoticeDialog*>(QApplication::activeModalWidget())) {
            noticed = true;
            QTest::mouseClick(ButtonOf(notice, QStringLiteral("我已知悉")), Qt::LeftButton);
        }
    });
    answer.start(20);
    QTest::mouseClick(home_->start_button(), Qt::LeftButton);
    answer.stop();
    EXPECT_TRUE(noticed);

    CreateMainWindow* window = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (window = TopLevel<CreateMainWindow>()) != nullptr; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return home_.isNull(); }, 5000)) << "the home page gives way";
    EXPECT_TRUE(exits.isEmpty());

    auto* singer_dock = window->findChild<QDockWidget*>(QStringLiteral("dock_singer"));
    ASSERT_NE(singer_dock, nullptr);
    auto* singers = singer_dock->findChild<SingerListWidget*>();
    ASSERT_NE(singers, nullptr);
    ASSERT_EQ(singers->RowCount(), 4);
    for (int i = 0; i < singers->RowCount(); ++i) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !singers->RowAt(i)->avatar()->pixmap().isNull(); }, 15000))
            << "row " << i;
    }
    EXPECT_NE(window->findChild<QDockWidget*>(QStringLiteral("dock_chat")), nullptr) << "the account has a chatter";
    EXPECT_NE(window->findChild<QDockWidget*>(QStringLiteral("dock_material")), nullptr)
        << "the account has a rap singer";
}

}  // namespace
}  // namespace zerlin::test
