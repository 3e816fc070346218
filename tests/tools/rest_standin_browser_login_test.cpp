// The browser login against the local REST stand-in: the page the dialog opens sends the browser
// straight back to the dialog's loopback listener with a token pair.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "app/account/user_account.h"
#include "models/network/network_provider.h"
#include "rest_standin/rest_standin.h"
#include "view/home/home_test_env.h"
#include "view/home/login_new_dialog.h"

namespace {

using zerlin::UserAccount;

struct Fetched {
    int status = 0;
    QByteArray location;
    QByteArray body;
};

/// One GET as a browser would send it, without following redirects.
Fetched Fetch(QNetworkAccessManager& network, const QUrl& url) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000)) << url.toString().toStdString();
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->rawHeader("Location"),
            reply->readAll()};
}

TEST(RestStandinBrowserLoginTest, TheLoginPageSendsTheBrowserBackToTheDialogWithATokenPair) {
    zerlin::testing::HomeTestEnv env;
    zerlin::standin::RestStandin standin([](const QString&) {});
    ASSERT_TRUE(standin.Listen(0));
    ASSERT_TRUE(standin.BaseUrl().startsWith(QStringLiteral("http://127.0.0.1:"))) << standin.BaseUrl().toStdString();
    zerlin::ModelProvider::GetInstance()->SetSetting(zerlin::NetworkProvider::kSettingsGroup,
                                                     zerlin::NetworkProvider::kRestBaseKey, standin.BaseUrl());
    UserAccount::GetInstance()->ClearAccount();

    zerlin::testing::BrowserStandIn browser;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "Open");
    QPointer<zerlin::LoginNewDialog> dialog = new zerlin::LoginNewDialog(nullptr);
    QSignalSpy finished(dialog.data(), &QDialog::finished);
    dialog->open();
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    ASSERT_TRUE(dialog->IsListening());
    ASSERT_EQ(browser.opened.size(), 1);

    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    const Fetched page = Fetch(network, browser.opened.first());
    ASSERT_EQ(page.status, 302) << page.body.toStdString();
    const QRegularExpression back(
        QStringLiteral("^http://localhost:%1/\\?token=(ma-[0-9a-f]{32})&rt=(mr-[0-9a-f]{32})$").arg(dialog->port()));
    const auto pair = back.match(QString::fromLatin1(page.location));
    ASSERT_TRUE(pair.hasMatch()) << page.location.toStdString();

    // The redirect names "localhost": the browser may reach the listener over either loopback family.
    const Fetched confirmation = Fetch(network, QUrl(QString::fromLatin1(page.location)));
    EXPECT_EQ(confirmation.status, 200);
    EXPECT_TRUE(QString::fromUtf8(confirmation.body).contains(QStringLiteral("认证成功")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 30000));
    EXPECT_EQ(finished.first().value(0).toInt(), int(QDialog::Accepted));
    EXPECT_EQ(UserAccount::GetInstance()->GetMaroviaAccessToken(), pair.captured(1));
    EXPECT_EQ(UserAccount::GetInstance()->GetMaroviaRefreshToken(), pair.captured(2));
    EXPECT_TRUE(UserAccount::GetInstance()->IsMaroviaTokenValid());

    UserAccount::GetInstance()->ClearAccount();
    delete dialog.data();
}

}  // namespace
