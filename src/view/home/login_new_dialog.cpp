/*
 * Runs a browser login through a small HTTP server living inside the dialog. The constructor
 * builds the form, starts listening and opens the login page; the browser's redirect back is then
 * parsed for the token pair, which goes to the user account. A request with a valid pair closes
 * the listeners, gets the success page and ends the dialog once its socket has disconnected. Any
 * other request is just disconnected, and the listeners stay open for the next one.
 */
#include "view/home/login_new_dialog.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "app/account/user_account.h"
#include "models/network/service_addresses.h"
#include "view/dialog/dialog_look.h"
#include "view/theme/palette.h"
#include "view/widget/zl_spinner.h"
#include "view/widget/zl_toast.h"

namespace zerlin {

namespace {

// Tells the redirect apart from other requests a browser may send on its own, such as one for
// "/favicon.ico".
constexpr char kTokenMarker[] = "/?token=";

constexpr char kSuccessPage[] =
    "<!DOCTYPE html><html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
    "<title>Authorization Successful</title><style>"
    "body{margin:0;}"
    ".center{position:absolute;top:50%;left:50%;margin-right:-50%;transform:translate(-50%,-50%);}"
    "p{text-align:center;font-size:150%;}"
    "h1{text-align:center;font-size:200%;}"
    "</style></head><body><div class=\"center\"><h1>认证成功</h1>"
    "<p>你可以关闭此页面并返回 Harbelle·Zerlin</p></div></body></html>";

/// The second element of `piece` split at "=", empty elements kept; empty when there is none.
QString ValueOf(const QString& piece) { return piece.split(QLatin1Char('=')).value(1); }

}  // namespace

LoginNewDialog::LoginNewDialog(QWidget* parent) : QDialog(parent) {
    SetUpForm();
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool);
    // Without a translucent window the area outside the frame's rounded corners would be painted
    // as well.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    StartLocalServer();
}

LoginNewDialog::~LoginNewDialog() = default;

void LoginNewDialog::SetUpForm() {
    setWindowTitle(tr("浏览器登录"));
    setFixedHeight(180);
    setMinimumWidth(360);
    setMaximumWidth(386);
    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("login_new_frame"));
    frame->setStyleSheet(QStringLiteral("#login_new_frame{background:" THEME_PANEL ";border-radius:4px;}"
                                        "QLabel{color:" THEME_TEXT ";font-size:12px;}"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 8, 12, 12);
    layout->addWidget(new QLabel(QStringLiteral("Harbelle·Zerlin"), frame));
    auto* spinner = new ZLSpinner(frame);
    spinner->setFixedSize(58, 58);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* waiting = new QLabel(QStringLiteral("等待服务器传回中"), frame);
    waiting->setAlignment(Qt::AlignCenter);
    layout->addWidget(waiting);
    auto* cancel_button =
        dialog_look::MakeButton(QStringLiteral("取消"), QStringLiteral("cancel_button"), false, frame);
    layout->addWidget(cancel_button, 0, Qt::AlignHCenter);
    connect(cancel_button, &QPushButton::clicked, this, &LoginNewDialog::cancel);
}

// Scales the whole 32-bit range onto the port range without a modulo. The product needs 64 bits,
// hence the cast before multiplying. A draw of 0 gives 10001, 2^31 gives 10001 + 27766 = 37767,
// and the largest draw gives 10001 + 55532 = 65533, which still fits quint16.
quint16 LoginNewDialog::PortOfDraw(quint32 r) {
    return static_cast<quint16>(kFirstPort + ((static_cast<quint64>(r) * kPortCount) >> 32));
}

void LoginNewDialog::StartLocalServer() {
    server_ = new QTcpServer(this);
    // Loopback only: the redirect comes from this machine's browser and nobody else may hand us tokens.
    for (int attempt = 0; attempt < kMaxListenAttempts && !server_->isListening(); ++attempt) {
        // A port already in use makes listen() fail, and the loop draws another one, up to nine
        // times.
        server_->listen(QHostAddress::LocalHost, PortOfDraw(QRandomGenerator::global()->generate()));
    }
    // With no port there is nothing to redirect to, so the browser is not opened.
    if (!server_->isListening()) {
        ZLToast::GetInstance()->ShowToast(1, QStringLiteral("登录失败，请重新尝试～"));
        return;
    }
    connect(server_, &QTcpServer::newConnection, this, &LoginNewDialog::listenNewConnection);
    ipv6_server_ = new QTcpServer(this);
    // The redirect address names a single port, so the IPv6 listener must take the same one. It is
    // optional: if it cannot listen, it has no pending connections and the IPv4 listener works
    // alone.
    if (ipv6_server_->listen(QHostAddress::LocalHostIPv6, server_->serverPort())) {
        connect(ipv6_server_, &QTcpServer::newConnection, this, &LoginNewDialog::listenNewConnection);
    }
    // Built and opened last, when the listener is already up, so the redirect cannot arrive too
    // early.
    const QString page = ConfiguredRestServiceBase() + QLatin1String(kPathUnionLogin) +
                         QStringLiteral("?redirect=http://localhost:") + QString::number(server_->serverPort());
    QDesktopServices::openUrl(QUrl(page, QUrl::TolerantMode));
}

// The listening check also covers a server that was closed after a successful login.
quint16 LoginNewDialog::port() const { return IsListening() ? server_->serverPort() : 0; }

bool LoginNewDialog::IsListening() const { return server_ != nullptr && server_->isListening(); }

// Both servers share this slot, so it looks at each of them, and it drains the queue because
// several connections may be waiting by the time it runs.
void LoginNewDialog::listenNewConnection() {
    for (QTcpServer* server : {server_, ipv6_server_}) {
        while (server != nullptr && server->hasPendingConnections()) {
            QTcpSocket* socket = server->nextPendingConnection();
            // The dialog, not the server, keeps the socket: closing the server must not cut a reply short.
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnSocketReadyRead(socket); });
            // deleteLater waits for the event loop, so other slots of the same disconnected signal
            // can still use the socket.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }
}

// Answers a socket once: the "handled" property makes later readyRead signals return early, so no
// second reply or timer is set up for it.
void LoginNewDialog::OnSocketReadyRead(QTcpSocket* socket) {
    if (socket->property("handled").toBool()) {
        return;
    }
    if (socket->bytesAvailable() <= 0) {
        socket->disconnectFromHost();
        return;
    }
    socket->setProperty("handled", true);
    const bool parsed = ParseTokenRequest(socket->readAll());
    if (parsed) {
        // One pair is all the dialog takes; later redirects find no listener.
        CloseServers();
        socket->write(ReplyHttpOk(true));
        // Closing waits for the page to be written; only then does the dialog go.
        connect(socket, &QTcpSocket::disconnected, this, [this] { Finish(true); });
    }
    // No blocking waits on the GUI thread: a slow or stuck peer is cut off by a timer instead.
    auto* abort_timer = new QTimer(socket);
    abort_timer->setSingleShot(true);
    connect(abort_timer, &QTimer::timeout, socket, [socket] {
        if (socket->state() != QAbstractSocket::UnconnectedState) {
            // Aborting also emits disconnected, so after a stored pair a stuck browser delays the
            // dialog's end by 30 seconds at most.
            socket->abort();
        }
    });
    abort_timer->start(kSocketTimeoutMs);
    socket->disconnectFromHost();
}

// Works on the raw request text. "GET /?token=abc&refresh=xyz HTTP/1.1" is split at spaces to find
// "/?token=abc&refresh=xyz", then at "&" into two pieces whose values are "abc" and "xyz". The
// second value is taken by position; its name is not checked.
bool LoginNewDialog::ParseTokenRequest(const QByteArray& request) {
    const QString text = QString::fromUtf8(request);
    if (text.isEmpty() || !text.contains(QLatin1Char(' ')) || !text.contains(QLatin1String(kTokenMarker))) {
        return false;
    }
    QString target;
    for (const QString& part : text.split(QLatin1Char(' '))) {
        if (part.contains(QLatin1String(kTokenMarker))) {
            target = part;
            break;
        }
    }
    const QStringList pieces = target.split(QLatin1Char('&'));
    if (pieces.size() < 2) {
        return false;
    }
    const QString token = ValueOf(pieces.at(0));
    const QString second = ValueOf(pieces.at(1));
    // Both values must be present before anything is stored, so half a pair never reaches the
    // account.
    if (token.isEmpty() || second.isEmpty()) {
        return false;
    }
    UserAccount::GetInstance()->SetMaroviaToken(token, second);
    return true;
}

QByteArray LoginNewDialog::ReplyHttpOk(bool with_page) {
    // Kept as UTF-8 bytes because Content-length counts bytes, and the page's Chinese characters
    // take several each. Without the page the length is 0.
    const QByteArray body = with_page ? QByteArray(kSuccessPage) : QByteArray();
    QString reply;
    reply += QStringLiteral("HTTP/1.1 200 OK\r\n");
    reply += QStringLiteral("Date:") + QDateTime::currentDateTimeUtc().toString(Qt::TextDate) + QStringLiteral("\r\n");
    reply += QStringLiteral("Server:zerlin3_local_server;charset=UTF-8\r\n");
    reply += QStringLiteral("Content-type:text/html\r\n");
    reply += QStringLiteral("Content-length:") + QString::number(body.size()) + QStringLiteral("\r\n");
    // The empty line ends the headers; what follows is the body.
    reply += QStringLiteral("\r\n");
    return reply.toUtf8() + body;
}

void LoginNewDialog::cancel() { Finish(false); }

void LoginNewDialog::CloseServers() {
    for (QTcpServer* server : {server_, ipv6_server_}) {
        // Either pointer may still be null, as the IPv6 server is only created once the first one
        // listens.
        if (server != nullptr) {
            server->close();
        }
    }
}

// After a successful login the listeners are already closed, and closing them again does no harm.
void LoginNewDialog::Finish(bool success) {
    CloseServers();
    if (success) {
        accept();
    } else {
        reject();
    }
}

}  // namespace zerlin
