// The QR-code login dialog with its presenter, driven through the bus as the network provider
// would answer, with an injected clock and a short poll interval.
#include "view/home/login_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "home_test_env.h"
#include "view/widget/zl_toast.h"
#include "support/model_bus.h"

namespace {

using zerlin::LoginDialog;
using zerlin::ModelProvider;
using zerlin::testing::BusLog;

// Passed to the dialog as its poll interval. At 5 ms many polls fit into the 5-second limits of
// the waits below, so the tests finish quickly.
constexpr int kPollMs = 5;
const QString kExpiredText = QStringLiteral("二维码已失效，请轻触刷新后重试");
const QString kFailedText = QStringLiteral("获取二维码失败，请轻触刷新后重试");
const QString kLoadingText = QStringLiteral("二维码加载中");
// At 32 characters this stays below the 44 that the dialog's symbol can hold, so it always gives a
// code.
const QString kCodeText = QStringLiteral("https://m.example/qr?code=a1b2c3");


class LoginDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        now_ = QDateTime(QDate(2026, 12, 14), QTime(12, 0, 0));
        // Recording starts before InitData, because InitData sends the anonymous login request and
        // the tests expect to find it as entry 0.
        log_.Record("Anonymous", &ModelProvider::SnReqMaroviaLoginAnonymousByNet);
        log_.Record("QrKey", &ModelProvider::SnReqMaroviaGetQRCodeByNet);
        log_.Record("Poll", &ModelProvider::SnReqMaroviaQueryQRResultByNet);
        // The clock is a lambda reading now_, so assigning now_ moves the dialog's time without
        // waiting. The QPointer turns null when the dialog deletes itself on closing.
        dialog_ = new LoginDialog(nullptr, [this] { return now_; }, kPollMs);
        // Attached before the dialog is shown, so no finished signal can be missed.
        finished_ = std::make_unique<QSignalSpy>(dialog_.data(), &QDialog::finished);
        dialog_->InitView();
        dialog_->InitData();
        dialog_->show();
    }
    void TearDown() override {
        // Deleting null does nothing, which covers the tests where the dialog has already gone.
        delete dialog_.data();
        zerlin::testing::DestroyPopupWidgets();
    }

    // Child widgets are found by object name. If the dialog renames one, the lookup gives null and
    // the helper fails on it.
    QString StateText() const { return dialog_->findChild<QLabel*>(QStringLiteral("state_label"))->text(); }
    QWidget* Overlay() const { return dialog_->findChild<QWidget*>(QStringLiteral("qr_overlay")); }
    QLabel* RefreshIcon() const { return dialog_->findChild<QLabel*>(QStringLiteral("refresh_icon")); }
    bool Polling() const { return dialog_->presenter()->IsPolling(); }

    /// Anonymous login and QR key answered at the current clock: the code is shown and polled.
    void ShowCode() {
        // The token must come first: it makes the dialog ask for a QR key, and the polls then
        // carry both, as in {"anon", "key1"}.
        emit Bus()->SnRepMaroviaLoginAnonymousSuccessByNet(QStringLiteral("anon"));
        emit Bus()->SnRepMaroviaGetQRCodeSuccessByNet(kCodeText, QStringLiteral("key1"));
    }
    bool WaitForPolls(int count) {
        // Runs the event loop, so the poll timer can fire. It returns at once if the log already
        // holds enough polls, which is why callers pass the current count plus one.
        return QTest::qWaitFor([&] { return log_.Count(QStringLiteral("Poll")) >= count; }, 5000);
    }

    QDateTime now_;
    BusLog log_;
    QPointer<LoginDialog> dialog_;
    std::unique_ptr<QSignalSpy> finished_;
};

TEST_F(LoginDialogTest, PollsUntilTheLifetimeEndsThenShowsTheExpiredCard) {
    EXPECT_EQ(log_.Names(), QStringList{QStringLiteral("Anonymous")});
    EXPECT_EQ(StateText(), kLoadingText);
    ShowCode();
    // Entry 0 is the anonymous login sent by InitData; entry 1 is the key request that its answer
    // set off, carrying the token.
    EXPECT_EQ(log_.Entries().at(1).args, (QVariantList{QStringLiteral("anon")}));
    EXPECT_TRUE(StateText().isEmpty());
    EXPECT_FALSE(Overlay()->isVisible());
    ASSERT_TRUE(Polling());

    // The key arrived at 12:00:00 and lives 300 seconds, so this is the last second before
    // 12:05:00. The count is taken after the clock moves, so the awaited poll is one sent at the
    // new time.
    now_ = QDateTime(QDate(2026, 12, 14), QTime(12, 4, 59));
    const int before = log_.Count(QStringLiteral("Poll"));
    ASSERT_TRUE(WaitForPolls(before + 1)) << "12:04:59 still polls";
    EXPECT_EQ(log_.Entries().last().args, (QVariantList{QStringLiteral("anon"), QStringLiteral("key1")}));
    EXPECT_TRUE(StateText().isEmpty());

    // The deadline itself already counts as expired. No reply is emitted: the dialog notices the
    // time on its own while the event loop runs.
    now_ = QDateTime(QDate(2026, 12, 14), QTime(12, 5, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return StateText() == kExpiredText; }, 5000));
    EXPECT_FALSE(Polling());
    EXPECT_TRUE(Overlay()->isVisible());
    EXPECT_TRUE(RefreshIcon()->isVisible());
    const int after = log_.Count(QStringLiteral("Poll"));
    // Ten intervals, 50 ms, give a timer that was still running ample time to send another poll.
    QTest::qWait(10 * kPollMs);
    EXPECT_EQ(log_.Count(QStringLiteral("Poll")), after) << "no poll once expired";
}

TEST_F(LoginDialogTest, ScanStatusesDecideTheCard) {
    struct Case {
        int status;
        bool accepted;
        bool polling;
        QString text;
    };
    // Statuses 0 and 801 leave the code up and polling on, 800 and 804 stop polling and show the
    // expired card, and 803 accepts the login.
    const Case cases[] = {
        {0, false, true, QString()},
        {801, false, true, QString()},
        {800, false, false, kExpiredText},
        {804, false, false, kExpiredText},
        {803, true, false, QString()},  // last: the dialog closes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Answering login and key again brings the code and the polling back after a row that
        // ended them; without this the 804 row would start with polling stopped by 800.
        ShowCode();
        ASSERT_TRUE(Polling());
        emit Bus()->SnRepMaroviaQueryQRResultSuccessByNet(QString(), c.status);
        EXPECT_EQ(Polling(), c.polling);
        EXPECT_EQ(StateText(), c.text);
        EXPECT_EQ(finished_->size(), c.accepted ? 1 : 0);
        if (c.accepted) {
            EXPECT_EQ(finished_->first().value(0).toInt(), int(QDialog::Accepted));
            return;  // the dialog closes itself; the rest need an open one
        }
    }
}

TEST_F(LoginDialogTest, RefreshIconAfterExpiryAsksOnlyForANewKeyWithTheKeptToken) {
    ShowCode();
    emit Bus()->SnRepMaroviaQueryQRResultSuccessByNet(QString(), 800);
    ASSERT_EQ(StateText(), kExpiredText);
    // Clears the requests that led to the first code, so the log below holds just what the refresh
    // sends.
    log_.Clear();

    QTest::mousePress(RefreshIcon(), Qt::RightButton);
    EXPECT_EQ(StateText(), kExpiredText) << "a right press does nothing";
    EXPECT_TRUE(log_.Names().isEmpty());

    // A press is enough, with no release sent: the icon acts on the left button going down. The
    // kept token makes a new anonymous login unnecessary.
    QTest::mousePress(RefreshIcon(), Qt::LeftButton);
    EXPECT_EQ(StateText(), kLoadingText);
    EXPECT_FALSE(RefreshIcon()->isVisible());
    ASSERT_EQ(log_.Names(), QStringList{QStringLiteral("QrKey")});
    EXPECT_EQ(log_.Entries().first().args, (QVariantList{QStringLiteral("anon")}));

    // A new key restarts the 300-second window from the new reply.
    now_ = now_.addSecs(600);
    // The clock now reads 12:10:00, past the first deadline of 12:05:00. The new key must move the
    // deadline to 12:15:00, or the fresh code would expire at once.
    emit Bus()->SnRepMaroviaGetQRCodeSuccessByNet(kCodeText, QStringLiteral("key2"));
    EXPECT_EQ(dialog_->presenter()->qr_deadline(), now_.addSecs(300));
    ASSERT_TRUE(WaitForPolls(1));
    EXPECT_EQ(log_.Entries().last().args, (QVariantList{QStringLiteral("anon"), QStringLiteral("key2")}));
}

TEST_F(LoginDialogTest, ATextTooLongForTheSymbolShowsTheFetchFailedCard) {
    emit Bus()->SnRepMaroviaLoginAnonymousSuccessByNet(QStringLiteral("anon"));
    const QString too_long = QStringLiteral("https://m.example/login/qr?key=abcdefghijklmn");
    // Guards the test's own data: 45 bytes is one more than fits, and the first 44 are encoded
    // below.
    ASSERT_EQ(too_long.toLatin1().size(), 45);
    emit Bus()->SnRepMaroviaGetQRCodeSuccessByNet(too_long, QStringLiteral("key1"));
    EXPECT_EQ(StateText(), kFailedText);
    EXPECT_FALSE(Polling());
    EXPECT_TRUE(RefreshIcon()->isVisible());

    // A null image is how the encoder reports a text that does not fit; the dialog turns that into
    // the fetch-failed card and does not start polling.
    EXPECT_TRUE(LoginDialog::EncodeQRCode(too_long).isNull());
    const QImage fits = LoginDialog::EncodeQRCode(too_long.left(44));
    // 37 modules a side is a version 5 symbol, 17 + 4 × 5. At one pixel per module the image has
    // no quiet border, so the finder square starts at pixel (0, 0).
    ASSERT_EQ(fits.size(), QSize(37, 37));
    // The finder square's corner is dark, its inner ring light: the modules are painted one per pixel.
    EXPECT_EQ(fits.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(fits.pixelColor(1, 1), QColor(Qt::white));
    // The centre of the 7 by 7 finder square, inside its dark 3 by 3 core.
    EXPECT_EQ(fits.pixelColor(3, 3), QColor(Qt::black));
}

TEST_F(LoginDialogTest, AFailedRequestShowsItsMessageAndTheFetchFailedCard) {
    const QString message = QStringLiteral("获取失败，请检查您的网络: timeout");
    emit Bus()->SnRepRefreshMaroviaQRFail(message);
    EXPECT_EQ(StateText(), kFailedText);
    EXPECT_EQ(zerlin::ZLToast::GetInstance()->CurrentText(), message);
    // Drops the anonymous request from SetUp, so the one found below can only come from the
    // refresh. With no token to reuse, the refresh starts from the login again and not from the
    // key.
    log_.Clear();
    QTest::mousePress(RefreshIcon(), Qt::LeftButton);
    EXPECT_EQ(log_.Names(), QStringList{QStringLiteral("Anonymous")}) << "no anonymous token was ever obtained";
}

// A failed look at the scan's state was only written to the log: the dialog went on as if the
// code were still being watched. It says so now, and keeps polling.
TEST_F(LoginDialogTest, AFailedPollIsSaidAndPollingGoesOn) {
    ShowCode();
    ASSERT_TRUE(Polling());
    emit Bus()->SnRepMaroviaQueryQRResultFailByNet(QStringLiteral("No answer within 5 s"));
    EXPECT_EQ(zerlin::ZLToast::GetInstance()->CurrentText(), QStringLiteral("网络异常，扫码结果暂未获取：No answer within 5 s"));
    EXPECT_TRUE(Polling());
    EXPECT_TRUE(StateText().isEmpty());
    // Counted after the failure, so the wait can only succeed on a poll sent later.
    const int before = log_.Count(QStringLiteral("Poll"));
    EXPECT_TRUE(WaitForPolls(before + 1));
}

TEST_F(LoginDialogTest, ButtonsStopPollingAndReject) {
    for (const char* name : {"phone_button", "close_button"}) {
        SCOPED_TRACE(name);
        // Each button closes and deletes its dialog, so each pass makes a new one. The fixture's
        // dialog stays open beside it, and the checks therefore use this dialog's own presenter
        // and spies.
        QPointer<LoginDialog> dialog = new LoginDialog(nullptr, [this] { return now_; }, kPollMs);
        dialog->InitView();
        QSignalSpy phone(dialog.data(), &LoginDialog::PhoneLoginButtonClicked);
        QSignalSpy finished(dialog.data(), &QDialog::finished);
        dialog->show();
        // InitData was not called, so no login was requested; the key answer alone is enough to
        // start polling.
        emit Bus()->SnRepMaroviaGetQRCodeSuccessByNet(kCodeText, QStringLiteral("key1"));
        ASSERT_TRUE(dialog->presenter()->IsPolling());
        QTest::mouseClick(dialog->findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
        EXPECT_FALSE(dialog->presenter()->IsPolling());
        ASSERT_EQ(finished.size(), 1);
        EXPECT_EQ(finished.first().value(0).toInt(), int(QDialog::Rejected));
        // Both buttons reject the dialog; the phone button also emits PhoneLoginButtonClicked, and
        // that is how the two outcomes differ.
        EXPECT_EQ(phone.size(), QLatin1String(name) == QLatin1String("phone_button") ? 1 : 0);
        // The dialog must outlive the click, since its presenter is read just above; it goes when
        // the event loop runs again.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 2000)) << "deletes itself on close";
    }
}

}  // namespace
