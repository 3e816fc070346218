// The browser login hand-over: a real loopback socket plays the browser coming back.
#include "view/home/login_new_dialog.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

#include "app/account/user_account.h"
#include "home_test_env.h"
#include "models/network/network_provider.h"

namespace {

using zerlin::LoginNewDialog;
using zerlin::UserAccount;

// What came back on one connection. closed_by_peer stays false when connecting fails or the dialog
// has not closed the connection within 5 seconds.
struct Exchange {
    QByteArray reply;
    bool closed_by_peer = false;
};

/// Sends `request` to the dialog's port and reads until the dialog closes the connection.
Exchange Send(quint16 port, const QByteArray& request) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // This can block although the dialog shares the thread: the system completes the connection
    // for a listening port before the dialog accepts it.
    if (!socket.waitForConnected(5000)) {
        return {};
    }
    socket.write(request);
    Exchange exchange;
    // From here the event loop must run, because the dialog reads, answers and closes on this same
    // thread. A blocking socket wait would leave it no chance to do so.
    exchange.closed_by_peer = QTest::qWaitFor(
        [&] {
            exchange.reply += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        5000);
    exchange.reply += socket.readAll();
    return exchange;
}

// The account is shared by the whole process, so a pair left by an earlier test could pass for a
// newly stored one.
void ClearPair() {
    UserAccount::GetInstance()->SetMaroviaAccessToken(QString());
    UserAccount::GetInstance()->SetMaroviaRefreshToken(QString());
}

// The name is given with its colon and must match the start of a line, case included. Splitting at
// '\n' leaves a '\r' that trimmed() removes. The "<missing>" answer keeps an absent header apart
// from an empty one.
QByteArray HeaderValue(const QByteArray& reply, const QByteArray& name) {
    for (const QByteArray& line : reply.split('\n')) {
        if (line.startsWith(name)) {
            return line.mid(name.size()).trimmed();
        }
    }
    return "<missing>";
}

class LoginNewDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The login address is built on this base, so it has to be set before the dialog opens.
        zerlin::ModelProvider::GetInstance()->SetSetting(zerlin::NetworkProvider::kSettingsGroup,
                                                         zerlin::NetworkProvider::kRestBaseKey,
                                                         QStringLiteral("https://rest.test"));
        ClearPair();
        // Takes over https addresses so that no real browser starts. The slot is looked up by its
        // name, so "Open" must match the method in BrowserStandIn. It is removed in TearDown,
        // before browser_ is destroyed.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser_, "Open");
        dialog_ = new LoginNewDialog(nullptr);
        finished_ = std::make_unique<QSignalSpy>(dialog_.data(), &QDialog::finished);
        // open() returns at once, unlike exec(), so the test can go on to play the browser while
        // the dialog waits.
        dialog_->open();
    }
    void TearDown() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        delete dialog_.data();
    }

    zerlin::testing::HomeTestEnv env_;
    zerlin::testing::BrowserStandIn browser_;
    QPointer<LoginNewDialog> dialog_;
    std::unique_ptr<QSignalSpy> finished_;
};

TEST_F(LoginNewDialogTest, OpensTheLoginPageWithTheLoopbackPortAsRedirect) {
    ASSERT_TRUE(dialog_->IsListening());
    const quint16 port = dialog_->port();
    // The same bounds that PortOfDraw gives for the lowest and the highest draw.
    EXPECT_GE(port, 10001);
    EXPECT_LE(port, 65533);
    ASSERT_EQ(browser_.opened.size(), 1);
    EXPECT_EQ(browser_.opened.first().toString(),
              QStringLiteral("https://rest.test/union/login/?redirect=http://localhost:%1").arg(port));
}

TEST_F(LoginNewDialogTest, ATokenRequestStoresThePairAnswersThePageAndAccepts) {
    const Exchange exchange = Send(dialog_->port(),
                                   "GET /?token=abc&rt=xyz HTTP/1.1\r\nHost: localhost\r\nAccept: text/html\r\n\r\n");
    EXPECT_EQ(UserAccount::GetInstance()->GetMaroviaAccessToken(), QStringLiteral("abc"));
    EXPECT_EQ(UserAccount::GetInstance()->GetMaroviaRefreshToken(), QStringLiteral("xyz"));
    ASSERT_TRUE(exchange.closed_by_peer);
    EXPECT_TRUE(exchange.reply.startsWith("HTTP/1.1 200 OK\r\n")) << exchange.reply.left(40).toStdString();
    EXPECT_EQ(HeaderValue(exchange.reply, "Server:"), QByteArray("zerlin3_local_server;charset=UTF-8"));
    // The blank line ends the headers; the body starts four bytes further on.
    const int split = exchange.reply.indexOf("\r\n\r\n");
    ASSERT_GT(split, 0);
    const QByteArray body = exchange.reply.mid(split + 4);
    // The length counts bytes, not characters: the four characters of 认证成功 alone take 12 bytes in
    // UTF-8. A missing header would read as 0 and fail here.
    EXPECT_EQ(HeaderValue(exchange.reply, "Content-length:").toInt(), body.size());
    EXPECT_TRUE(body.contains("<title>Authorization Successful</title>"));
    EXPECT_TRUE(body.contains(QStringLiteral("认证成功").toUtf8()));
    // The dialog may finish only after the connection has closed, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished_->size() == 1; }, 5000));
    EXPECT_EQ(finished_->first().value(0).toInt(), int(QDialog::Accepted));
}

TEST_F(LoginNewDialogTest, OtherRequestsGetNoAnswerAndTheDialogKeepsWaiting) {
    // A missing second parameter, another path and an empty token. One dialog gets all three in
    // turn, so the loop also shows that a refused request does not stop the listener.
    for (const QByteArray& line : {QByteArray("GET /?token=abc HTTP/1.1"), QByteArray("GET /favicon.ico HTTP/1.1"),
                                   QByteArray("GET /?token=&rt=xyz HTTP/1.1")}) {
        SCOPED_TRACE(line.toStdString());
        const Exchange exchange = Send(dialog_->port(), line + "\r\nHost: localhost\r\n\r\n");
        EXPECT_TRUE(exchange.closed_by_peer);
        EXPECT_TRUE(exchange.reply.isEmpty());
        EXPECT_TRUE(UserAccount::GetInstance()->GetMaroviaAccessToken().isEmpty());
        EXPECT_TRUE(dialog_->IsListening());
        EXPECT_TRUE(finished_->isEmpty());
    }
}

TEST_F(LoginNewDialogTest, CancelClosesTheListener) {
    const quint16 port = dialog_->port();
    QTest::mouseClick(dialog_->findChild<QPushButton*>(QStringLiteral("cancel_button")), Qt::LeftButton);
    ASSERT_EQ(finished_->size(), 1);
    EXPECT_EQ(finished_->first().value(0).toInt(), int(QDialog::Rejected));
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    // Refused, rather than timed out, means that nothing listens on the port any more.
    EXPECT_FALSE(late.waitForConnected(2000));
    EXPECT_EQ(late.error(), QAbstractSocket::ConnectionRefusedError);
}

TEST(LoginNewDialogParse, TokenRequestsAreReadByTheirFirstTwoParameters) {
    zerlin::testing::HomeTestEnv env;
    struct Case {
        const char* request;
        bool ok;
        const char* access;
        const char* refresh;
    };
    // Parameters are read by position: "anything=xyz" serves as the refresh token. A value ends at
    // the next '=', so "ab=c" gives "ab". A request is refused if either value is empty or absent,
    // or if it does not start with "GET /?".
    const Case cases[] = {
        {"GET /?token=abc&rt=xyz HTTP/1.1\r\n", true, "abc", "xyz"},
        {"GET /?token=ab=c&rt=xyz HTTP/1.1\r\n", true, "ab", "xyz"},
        {"GET /?token=abc&anything=xyz&more=1 HTTP/1.1\r\n", true, "abc", "xyz"},
        {"GET /?token=abc&rt HTTP/1.1\r\n", false, "", ""},
        {"GET /?token=abc&rt= HTTP/1.1\r\n", false, "", ""},
        {"GET /?token=abc HTTP/1.1\r\n", false, "", ""},
        {"GET /login?token=abc&rt=xyz HTTP/1.1\r\n", false, "", ""},
        {"/?token=abc&rt=xyz", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        // Starting from empty tokens lets the refused rows prove that nothing was stored, not even
        // the valid half of "token=abc&rt=".
        ClearPair();
        EXPECT_EQ(LoginNewDialog::ParseTokenRequest(c.request), c.ok);
        EXPECT_EQ(UserAccount::GetInstance()->GetMaroviaAccessToken(), QLatin1String(c.access));
        EXPECT_EQ(UserAccount::GetInstance()->GetMaroviaRefreshToken(), QLatin1String(c.refresh));
    }
}

TEST(LoginNewDialogParse, DrawnPortsStayWithinTheirRange) {
    // The 32-bit draw is spread over the 55533 ports from 10001 to 65533, both included. The
    // middle draw lands at 10001 + 27766 = 37767.
    EXPECT_EQ(LoginNewDialog::PortOfDraw(0), 10001);
    EXPECT_EQ(LoginNewDialog::PortOfDraw(0xFFFFFFFFu), 65533);
    EXPECT_EQ(LoginNewDialog::PortOfDraw(0x80000000u), 10001 + 55533 / 2);
}

}  // namespace

