#pragma once
#include <QByteArray>
#include <QDialog>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace zerlin {

/// The browser login: listens on a loopback port, opens the own service's login page with that
/// port as the redirect, and waits for the browser to come back with the music platform's token
/// pair. Closes Accepted once a pair is stored, Rejected on "取消"; deletes itself on close.
/// GUI thread only.
class LoginNewDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxListenAttempts = 9;
    static constexpr int kFirstPort = 10001;
    static constexpr int kPortCount = 55533;
    /// How long a connection may take to receive the page and close.
    static constexpr int kSocketTimeoutMs = 30000;

    explicit LoginNewDialog(QWidget* parent = nullptr);
    ~LoginNewDialog() override;

    void Finish(bool success);

    /// The port of a random draw: 10001 + ⌊r × 55533 / 2^32⌋.
    static quint16 PortOfDraw(quint32 r);
    /// Stores the pair of a "GET /?token=<access>&<name>=<refresh>" request; false, storing
    /// nothing, for any other request.
    static bool ParseTokenRequest(const QByteArray& request);
    static QByteArray ReplyHttpOk(bool with_page);

    /// 0 while not listening.
    quint16 port() const;
    bool IsListening() const;

public slots:
    void cancel();
    void listenNewConnection();

private:
    void SetUpForm();
    void StartLocalServer();
    void CloseServers();
    void OnSocketReadyRead(QTcpSocket* socket);

    QTcpServer* server_ = nullptr;
    // The same port on ::1, when free, so that a browser resolving "localhost" to IPv6 arrives too.
    QTcpServer* ipv6_server_ = nullptr;
};

}  // namespace zerlin
