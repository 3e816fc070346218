// The consent, real-name notice and account-closed dialogs, clicked as a user would.
#include "view/home/agreement_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "common/app_constants.h"
#include "home_test_env.h"
#include "view/home/home_widget_presenter.h"

namespace {

using zerlin::BlackUserDialog;
using zerlin::FirstWorkNoticeDialog;
using zerlin::UserAgreementDialog;

// Searches the dialog's whole widget tree, because findChildren is recursive by default, and
// compares the complete label. The first match wins; a label that no button carries gives nullptr.
QPushButton* ButtonOf(QWidget* dialog, const QString& text) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

/// The colour the button paints a little inside its left edge, where only its background shows.
QColor BackgroundOf(QPushButton* button) {
    const QImage image = button->grab().toImage();
    // The row is taken from the image's height and not the button's, since on a scaled display the
    // grabbed pixmap has more pixels than the widget has logical units.
    return image.pixelColor(3, image.height() / 2);
}

TEST(UserAgreementDialogTest, AgreeIsLiveOnlyWithTheBoxTicked) {
    // QPointer turns null once the dialog is destroyed. The test never deletes the dialog itself,
    // so the wait at the end proves that a finished dialog removes itself.
    QPointer<UserAgreementDialog> dialog = new UserAgreementDialog(nullptr);
    QSignalSpy finished(dialog.data(), &QDialog::finished);
    dialog->show();
    QPushButton* agree = ButtonOf(dialog, QStringLiteral("同意并继续"));
    auto* box = dialog->findChild<QCheckBox*>();
    ASSERT_NE(agree, nullptr);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->text(), QStringLiteral("我已阅读并同意"));

    // Before the first toggle: grey, enabled, and a click does nothing.
    EXPECT_TRUE(agree->isEnabled());
    EXPECT_EQ(BackgroundOf(agree), QColor(0x53, 0x56, 0x59));
    QTest::mouseClick(agree, Qt::LeftButton);
    EXPECT_TRUE(finished.isEmpty());

    box->click();
    EXPECT_TRUE(agree->isEnabled());
    EXPECT_EQ(BackgroundOf(agree), QColor(0xFF, 0x3A, 0x3A));
    // Unticking does not lead back to the starting state: the grey is the same, but the button is
    // now disabled, while before the first toggle it was enabled. A click must be ignored in both.
    box->click();
    EXPECT_FALSE(agree->isEnabled());
    EXPECT_EQ(BackgroundOf(agree), QColor(0x53, 0x56, 0x59));
    QTest::mouseClick(agree, Qt::LeftButton);
    EXPECT_TRUE(finished.isEmpty());

    box->click();
    QTest::mouseClick(agree, Qt::LeftButton);
    // The spy has been listening since before show(), so a count of one also confirms that the two
    // earlier clicks on the button finished nothing.
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.first().value(0).toInt(), int(QDialog::Accepted));
    // The deletion comes through the event loop, which qWaitFor keeps running for up to two
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 2000));
}

TEST(UserAgreementDialogTest, RefusingRejectsAndTheLinksOpenTheDocuments) {
    zerlin::testing::BrowserStandIn browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "Open");
    QPointer<UserAgreementDialog> dialog = new UserAgreementDialog(nullptr);
    QSignalSpy finished(dialog.data(), &QDialog::finished);
    dialog->show();
    QTest::mouseClick(ButtonOf(dialog, QStringLiteral("用户协议")), Qt::LeftButton);
    QTest::mouseClick(ButtonOf(dialog, QStringLiteral("隐私政策")), Qt::LeftButton);
    // Comparing the whole list fixes the order as well: the agreement was clicked first, the
    // privacy policy second, and nothing else may have been opened.
    EXPECT_EQ(browser.opened, (QList<QUrl>{QUrl(QLatin1String(zerlin::kUserAgreementUrl)),
                                           QUrl(QLatin1String(zerlin::kPrivacyPolicyUrl))}));
    // Reading a document leaves the choice open, so neither link may finish the dialog.
    EXPECT_TRUE(finished.isEmpty());
    QTest::mouseClick(ButtonOf(dialog, QStringLiteral("不同意并退出")), Qt::LeftButton);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.first().value(0).toInt(), int(QDialog::Rejected));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // Deletes at once, without waiting for the event loop. If the dialog has already gone, data()
    // is null and delete does nothing.
    delete dialog.data();
}

// It used to come back before every new work unless a box was ticked.
TEST(FirstWorkNoticeDialogTest, ConfirmingIsRememberedForTheAccount) {
    zerlin::testing::HomeTestEnv env;
    zerlin::HomeWidgetPresenter presenter(nullptr);
    QPointer<FirstWorkNoticeDialog> dialog = new FirstWorkNoticeDialog(nullptr);
    // As the home page connects it.
    QObject::connect(dialog, &FirstWorkNoticeDialog::haveShowClick, &presenter,
                     [&presenter] { presenter.SetFirstWorkNoticeShown(true); });
    QSignalSpy finished(dialog.data(), &QDialog::finished);
    dialog->show();
    EXPECT_EQ(dialog->findChild<QCheckBox*>(), nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("title_label"))->text(), QStringLiteral("实名与深度合成提示"));
    QTest::mouseClick(ButtonOf(dialog, QStringLiteral("我已知悉")), Qt::LeftButton);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.first().value(0).toInt(), int(QDialog::Accepted));
    // The flag is read twice, as the raw setting under account_1 and through the presenter, so the
    // key written and the key read must agree. The default of false makes a missing entry fail.
    EXPECT_TRUE(zerlin::ModelProvider::GetInstance()->GetSettingBool("account_1",
                                                                     "account_is_have_show_create_agreement1", false));
    EXPECT_TRUE(presenter.IsFirstWorkNoticeShown());
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 2000));
}

// Ends as the confirm buttons of the other two dialogs do: one finished signal carrying Accepted,
// then the dialog deletes itself.
TEST(BlackUserDialogTest, ConfirmAccepts) {
    QPointer<BlackUserDialog> dialog = new BlackUserDialog(nullptr);
    QSignalSpy finished(dialog.data(), &QDialog::finished);
    dialog->show();
    QTest::mouseClick(ButtonOf(dialog, QStringLiteral("确定")), Qt::LeftButton);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.first().value(0).toInt(), int(QDialog::Accepted));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 2000));
}

}  // namespace

